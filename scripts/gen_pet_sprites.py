#!/usr/bin/python3
"""Draws the realistic pets' sprite set into web/assets/real/.

150 photo strips ({breed}-{pose}.webp), 10 chibi strips ({breed}-{pose}~chibi.webp, golden
and orange) and 30 chibi stills (chibi/{breed}.webp). A strip is 384 px high and holds its
frames side by side, 384 px each: sit 16, sleep 12, look, walk and play 8. A still is one
picture 120 px high and 73 to 120 px wide. Every file is an extended WebP (VP8X) with an
alpha channel.

The pictures are placeholders of the exact geometry: each breed is a flat pixel-art cat or
dog in its own coat, drawn on a grid of 4 px cells so that lossless WebP keeps the files
small. Run from the repository root with Debian's Python (python3-pil); the files are
committed, so rerun only when the geometry changes.
"""
import io
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw

OUT = Path("web/assets/real")
FRAME = 384
CELL = 4  # the art is drawn on a 96 x 96 grid and scaled up without smoothing
GRID = FRAME // CELL

FRAMES = {"sit": 16, "look": 8, "walk": 8, "sleep": 12, "play": 8}
CHIBI_STRIPS = ("golden", "orange")

OUTLINE = (23, 61, 70, 255)
NOSE = (244, 81, 69, 255)
WHITE = (255, 254, 248, 255)

# Breed -> (kind, body, shade, belly, marking). Markings: "stripes", "points", "patches",
# "tux", "plain", "saddle", "spots", "mask".
BREEDS = {
    "orange": ("cat", "#F4823E", "#BF5A2C", "#FFF1D6", "stripes"),
    "siamese": ("cat", "#F3E6D0", "#5A4336", "#FFF8EC", "points"),
    "korat": ("cat", "#8C9AA6", "#5F6C78", "#B6C2CC", "plain"),
    "khaomanee": ("cat", "#FBFAF6", "#D8D4CC", "#FFFFFF", "plain"),
    "calico": ("cat", "#FBF5EA", "#E0812F", "#FFFFFF", "patches"),
    "tuxedo": ("cat", "#2B2A2E", "#151417", "#FBFAF6", "tux"),
    "black": ("cat", "#2A282D", "#141316", "#3B3940", "plain"),
    "silvertabby": ("cat", "#C9CDD2", "#6E747B", "#EEF0F2", "stripes"),
    "british": ("cat", "#8F9CAB", "#6B7886", "#A9B5C2", "plain"),
    "persian": ("cat", "#F6EEE2", "#D9C6AA", "#FFFFFF", "plain"),
    "mainecoon": ("cat", "#8A5A36", "#4E311D", "#E9D6BF", "stripes"),
    "scottish": ("cat", "#B7B0A6", "#7E766C", "#E8E2D8", "stripes"),
    "ragdoll": ("cat", "#F5EFE4", "#7D6A5C", "#FFFFFF", "points"),
    "bengal": ("cat", "#E0A95A", "#6B4424", "#F7E3BF", "spots"),
    "tortie": ("cat", "#3A2A22", "#C46A2A", "#5A4032", "patches"),
    "thairidgeback": ("dog", "#B8743E", "#8A5229", "#D59A62", "plain"),
    "bangkaew": ("dog", "#F7F3EC", "#B9A28A", "#FFFFFF", "patches"),
    "shiba": ("dog", "#D98A3D", "#A55F22", "#FFF4E2", "mask"),
    "golden": ("dog", "#E2AE5E", "#B9833A", "#F5D7A2", "plain"),
    "labrador": ("dog", "#F1D9A8", "#CDAE74", "#FAEBCB", "plain"),
    "corgi": ("dog", "#E08F3E", "#A8622A", "#FFF6E8", "mask"),
    "pomeranian": ("dog", "#F0A04B", "#C2772C", "#FBD9A8", "plain"),
    "chihuahua": ("dog", "#E9C28C", "#B98E55", "#F8E4C4", "plain"),
    "pug": ("dog", "#E6CFA3", "#3A302A", "#F1E2C4", "points"),
    "frenchie": ("dog", "#5E5A58", "#2F2C2B", "#EDE7E0", "tux"),
    "beagle": ("dog", "#C98A47", "#2E2622", "#FFFFFF", "saddle"),
    "husky": ("dog", "#8C949C", "#3F454B", "#FFFFFF", "mask"),
    "poodle": ("dog", "#F4E9DA", "#D6C3A8", "#FFFFFF", "plain"),
    "dachshund": ("dog", "#8A4B2A", "#5A2E18", "#B46A3E", "plain"),
    "shihtzu": ("dog", "#F3EBDD", "#A8825C", "#FFFFFF", "patches"),
}

# Widths of the chibi stills in breed order: 73 to 120 px, one of them 117.
STILL_WIDTHS = [
    120, 96, 88, 104, 112, 92, 84, 100, 117, 118, 110, 98, 106, 90, 94,
    86, 102, 108, 114, 100, 82, 116, 73, 92, 96, 104, 110, 88, 80, 98,
]


def rgba(hex_colour):
    value = int(hex_colour[1:], 16)
    return (value >> 16, (value >> 8) & 255, value & 255, 255)


def extended_webp(image):
    """Lossless WebP bytes wrapped in the extended container with the alpha flag set."""
    buffer = io.BytesIO()
    image.save(buffer, "WEBP", lossless=True, method=6, exact=False)
    data = buffer.getvalue()
    if data[12:16] == b"VP8X":
        return data
    assert data[:4] == b"RIFF" and data[8:12] == b"WEBP" and data[12:16] == b"VP8L"
    width, height = image.size
    vp8x = b"VP8X" + struct.pack("<I", 10) + bytes([0x10, 0, 0, 0])
    vp8x += (width - 1).to_bytes(3, "little") + (height - 1).to_bytes(3, "little")
    body = b"WEBP" + vp8x + data[12:]
    return b"RIFF" + struct.pack("<I", len(body)) + body


class Pet:
    """One breed drawn on the 96-cell grid of a frame, facing right."""

    def __init__(self, breed, chibi=False):
        kind, body, shade, belly, marking = BREEDS[breed]
        self.cat = kind == "cat"
        self.body = rgba(body)
        self.shade = rgba(shade)
        self.belly = rgba(belly)
        self.marking = marking
        self.chibi = chibi

    def rect(self, d, box, fill):
        d.rectangle(box, fill=fill, outline=OUTLINE)

    def oval(self, d, box, fill):
        d.ellipse(box, fill=fill, outline=OUTLINE)

    def head(self, d, cx, cy, look=0, sleeping=False, blink=False):
        r = 22 if self.chibi else 15
        self.oval(d, (cx - r, cy - r, cx + r, cy + r), self.body)
        if self.marking in ("points", "mask"):
            self.oval(d, (cx - r // 2 + look, cy - 2, cx + r // 2 + look, cy + r - 2), self.shade if self.marking == "points" else self.belly)
        if self.cat:
            for side in (-1, 1):
                x = cx + side * (r - 6)
                d.polygon([(x - 6, cy - r + 6), (x + 6, cy - r + 6), (x + side * 2, cy - r - 9)], fill=self.body, outline=OUTLINE)
                d.polygon([(x - 2, cy - r + 4), (x + 2, cy - r + 4), (x + side, cy - r - 3)], fill=NOSE)
        else:
            for side in (-1, 1):
                x = cx + side * (r - 2)
                self.oval(d, (x - 6, cy - r + 2, x + 6, cy + 4), self.shade)
        if self.marking == "stripes":
            for dx in (-5, 0, 5):
                d.line((cx + dx, cy - r + 2, cx + dx, cy - r + 7), fill=self.shade, width=2)
        eye_y = cy - 2
        for side in (-1, 1):
            ex = cx + side * (r // 2) + look
            if sleeping or blink:
                d.line((ex - 3, eye_y, ex + 3, eye_y), fill=OUTLINE, width=2)
            else:
                size = 4 if self.chibi else 3
                d.rectangle((ex - size // 2, eye_y - size // 2, ex + size // 2, eye_y + size // 2), fill=OUTLINE)
                d.point((ex, eye_y - 1), fill=WHITE)
        d.rectangle((cx - 2 + look, cy + 4, cx + 2 + look, cy + 6), fill=NOSE)
        d.line((cx - 3 + look, cy + 9, cx + 3 + look, cy + 9), fill=OUTLINE)

    def tail(self, d, x, y, swing):
        if self.cat:
            d.line((x, y, x + 10, y - 14 + swing, x + 6, y - 26 + swing), fill=OUTLINE, width=6, joint="curve")
            d.line((x, y, x + 10, y - 14 + swing, x + 6, y - 26 + swing), fill=self.shade, width=3, joint="curve")
        else:
            d.line((x, y, x + 10, y - 10 + swing), fill=OUTLINE, width=7)
            d.line((x, y, x + 10, y - 10 + swing), fill=self.body, width=4)

    def torso(self, d, box):
        self.oval(d, box, self.body)
        x0, y0, x1, y1 = box
        w, h = x1 - x0, y1 - y0
        belly = (x0 + w // 4, y0 + h // 3, x1 - w // 4, y1 - 2)
        if self.marking in ("tux", "mask", "plain", "points", "stripes", "spots", "saddle", "patches"):
            d.ellipse(belly, fill=self.belly)
        if self.marking == "patches":
            d.ellipse((x0 + 4, y0 + 4, x0 + w // 2, y0 + h // 2), fill=self.shade)
        elif self.marking == "saddle":
            d.ellipse((x0 + 6, y0 + 2, x1 - 6, y0 + h // 2), fill=self.shade)
        elif self.marking == "spots":
            for i in range(4):
                d.ellipse((x0 + 6 + i * w // 5, y0 + 6 + (i % 2) * 6, x0 + 10 + i * w // 5, y0 + 10 + (i % 2) * 6), fill=self.shade)
        elif self.marking == "stripes":
            for i in range(3):
                d.line((x0 + w // 4 + i * w // 5, y0 + 2, x0 + w // 4 + i * w // 5, y0 + h // 3), fill=self.shade, width=2)

    def leg(self, d, x, y_top, length, lift=0):
        self.rect(d, (x, y_top - lift, x + 6, y_top + length - lift), self.body)
        d.rectangle((x + 1, y_top + length - lift - 2, x + 5, y_top + length - lift - 1), fill=self.belly)

    # Poses: each draws frame i of n on a fresh grid.
    def sit(self, d, i, n):
        breath = 1 if (i // 4) % 2 else 0
        swing = [0, 2, 4, 2, 0, -2, -4, -2][i % 8]
        base = 92
        self.tail(d, 56, base - 6, swing)
        self.torso(d, (30, base - 38 + breath, 62, base))
        self.leg(d, 36, base - 16, 16)
        self.leg(d, 50, base - 16, 16)
        self.head(d, 46, base - 44 + breath, blink=i in (6, 13))

    def look(self, d, i, n):
        look = [0, 2, 4, 4, 2, 0, -2, -4][i]
        base = 92
        self.tail(d, 56, base - 6, 0)
        self.torso(d, (30, base - 38, 62, base))
        self.leg(d, 36, base - 16, 16)
        self.leg(d, 50, base - 16, 16)
        self.head(d, 46 + look // 2, base - 46, look=look)

    def walk(self, d, i, n):
        step = [0, 3, 5, 3, 0, -3, -5, -3][i]
        bob = 1 if i % 4 in (1, 3) else 0
        base = 92
        self.tail(d, 18, base - 26 - bob, step)
        self.leg(d, 22 + step, base - 18, 18)
        self.leg(d, 58 - step, base - 18, 18)
        self.torso(d, (16, base - 38 - bob, 70, base - 14 - bob))
        self.leg(d, 28 - step, base - 18, 18)
        self.leg(d, 64 + step, base - 18, 18)
        self.head(d, 72, base - 44 - bob)

    def sleep(self, d, i, n):
        breath = 1 if (i // 3) % 2 else 0
        base = 92
        self.tail(d, 70, base - 4, 6)
        self.torso(d, (20, base - 24 - breath, 76, base))
        self.head(d, 30, base - 18 - breath, sleeping=True)
        z = i % 6
        d.text((48 + z, base - 52 - 3 * z), "z", fill=OUTLINE)

    def play(self, d, i, n):
        jump = [0, 6, 12, 16, 16, 12, 6, 0][i]
        paw = [0, 4, 8, 10, 10, 8, 4, 0][i]
        base = 92
        self.tail(d, 56, base - 6 - jump, paw)
        self.torso(d, (30, base - 38 - jump, 62, base - jump))
        self.leg(d, 36, base - 16 - jump, 16)
        self.leg(d, 50, base - 16 - jump, 16, lift=paw)
        self.head(d, 46, base - 44 - jump)


def frame(breed, pose, i, n, chibi=False):
    image = Image.new("RGBA", (GRID, GRID), (0, 0, 0, 0))
    getattr(Pet(breed, chibi), pose)(ImageDraw.Draw(image), i, n)
    return image


def strip(breed, pose, chibi=False):
    n = FRAMES[pose]
    image = Image.new("RGBA", (GRID * n, GRID), (0, 0, 0, 0))
    for i in range(n):
        image.paste(frame(breed, pose, i, n, chibi), (GRID * i, 0))
    return image.resize((FRAME * n, FRAME), Image.NEAREST)


def still(breed, width):
    art = frame(breed, "sit", 0, 1, chibi=True)
    bbox = art.getbbox()
    art = art.crop(bbox)
    scale = min(width / art.width, 120 / art.height)
    shown = art.resize((max(1, int(art.width * scale)), max(1, int(art.height * scale))), Image.NEAREST)
    image = Image.new("RGBA", (width, 120), (0, 0, 0, 0))
    image.paste(shown, ((width - shown.width) // 2, 120 - shown.height))
    return image


def main():
    (OUT / "chibi").mkdir(parents=True, exist_ok=True)
    written = 0
    for b, breed in enumerate(BREEDS):
        for pose in FRAMES:
            (OUT / f"{breed}-{pose}.webp").write_bytes(extended_webp(strip(breed, pose)))
            written += 1
            if breed in CHIBI_STRIPS:
                (OUT / f"{breed}-{pose}~chibi.webp").write_bytes(extended_webp(strip(breed, pose, chibi=True)))
                written += 1
        (OUT / "chibi" / f"{breed}.webp").write_bytes(extended_webp(still(breed, STILL_WIDTHS[b])))
        written += 1
    total = sum(p.stat().st_size for p in OUT.rglob("*.webp"))
    print(f"{written} files, {total} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
