#!/usr/bin/env python3
"""Draws the ten tray icons (22 x 22 RGBA PNG) into resources/.

Plain variants are white for dark menu bars, "_dark" variants black for light ones. Run
from the repository root; the PNGs are committed, so rerun only when a glyph changes.
"""
import struct
import zlib
from pathlib import Path

SIZE = 22

MIC = [
    "......................",
    "......................",
    "......................",
    "........######........",
    "........######........",
    ".......########.......",
    ".......########.......",
    ".......########.......",
    ".......########.......",
    ".....#.########.#.....",
    ".....#.########.#.....",
    ".....#.########.#.....",
    ".....#..######..#.....",
    "........######........",
    "......##......##......",
    "..........##..........",
    "..........##..........",
    "..........##..........",
    ".......########.......",
    "......................",
    "......................",
    "......................",
]

# Sound bars: the recording is being turned into text.
BARS = [
    "......................",
    "......................",
    "......................",
    "......................",
    "..........##..........",
    "..........##..........",
    "......##..##..##......",
    "......##..##..##......",
    "..##..##..##..##..##..",
    "..##..##..##..##..##..",
    "..##..##..##..##..##..",
    "..##..##..##..##..##..",
    "..##..##..##..##..##..",
    "..##..##..##..##..##..",
    "......##..##..##......",
    "......##..##..##......",
    "..........##..........",
    "..........##..........",
    "......................",
    "......................",
    "......................",
    "......................",
]

# Small marks drawn over the microphone's top-right corner (x, y of their first row).
DOT = (16, 1, ["..###.", ".#####", ".#####", ".#####", "..###."])
BANG = (17, 1, ["##", "##", "##", "##", "..", "##"])
FLAG = (16, 0, ["######", "#####.", "####..", "#.....", "#.....", "#....."])


def overlay(base, mark):
    x0, y0, rows = mark
    grid = [list(row) for row in base]
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch == "#":
                grid[y0 + dy][x0 + dx] = "#"
    return ["".join(row) for row in grid]


def png(rows, rgb):
    raw = b""
    for row in rows:
        raw += b"\x00" + b"".join(bytes(rgb) + (b"\xff" if ch == "#" else b"\x00") for ch in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    glyphs = {
        "tray_idle": MIC,
        "tray_recording": overlay(MIC, DOT),
        "tray_transcribing": BARS,
        "tray_idle_warning": overlay(MIC, BANG),
        "tray_flag": overlay(MIC, FLAG),
    }
    out = Path("resources")
    for name, rows in glyphs.items():
        assert len(rows) == SIZE and all(len(r) == SIZE for r in rows), name
        (out / f"{name}.png").write_bytes(png(rows, (255, 255, 255)))
        (out / f"{name}_dark.png").write_bytes(png(rows, (0, 0, 0)))


if __name__ == "__main__":
    main()
