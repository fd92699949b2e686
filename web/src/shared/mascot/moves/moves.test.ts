import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { CODES } from "../art";
import { ALL_MOVES, PACKS, glyphOf, moveEntry, movesOf, poseOfMove, zoneOf } from "./catalogue";
import { merge } from "./track";
import type { KeyFrame, Move } from "./types";

// The move table as published: id | pack | only | scenes | tier | w | energy | dur | calm | tags | gate | Thai name.
const TABLE = readFileSync(new URL("./move-table.txt", import.meta.url), "utf8")
  .trim()
  .split("\n")
  .map((line) => line.replace(/^\||\|$/g, "").split("|").map((cell) => cell.trim()));

function gateText(move: Move): string {
  const parts = Object.entries(move.gate ?? {}).map(([key, value]) => `${key} ${typeof value === "string" ? `"${value}"` : value}`);
  if (move.tint) parts.push(`tint ${move.tint}`);
  return parts.join("; ");
}

function row(move: Move): string[] {
  const entry = moveEntry(move.id)!;
  return [
    move.id, entry.pack.id, move.only ?? "", move.scenes.join(", "), move.tier, String(move.w), String(move.energy),
    String(move.dur), move.calm === false ? "no" : "", (move.tags ?? []).join(", "), gateText(move), move.th,
  ];
}

describe("the move table", () => {
  it("has the 129 moves in pack order with their fields and Thai names byte for byte", () => {
    expect(ALL_MOVES.map(row)).toEqual(TABLE);
    const bytes = (text: string) => [...Buffer.from(text, "utf8")];
    expect(ALL_MOVES.map((move) => bytes(move.th))).toEqual(TABLE.map((cells) => bytes(cells[11])));
  });

  it("gives every theme the shared moves and its own, custom the shared ones only", () => {
    const counts = Object.fromEntries(["mic", "cat", "ghost", "bot", "custom"].map((theme) => [theme, movesOf(theme).length]));
    expect(counts).toEqual({ mic: 86, cat: 86, ghost: 87, bot: 86, custom: 72 });
    expect(movesOf("ghost").some((move) => move.only === "bot")).toBe(false);
  });

  it("numbers the moves in pack order", () => {
    expect(moveEntry("wake-spring")?.number).toBe(0);
    expect(moveEntry("bot-transform")?.number).toBe(128);
    expect(moveEntry("no-such-move")).toBeUndefined();
  });

  it("poses a move by its first scene", () => {
    const poses = ["wake-pop", "nod", "gear", "confetti", "earcup", "sorry", "cat-loaf"].map((id) => poseOfMove(moveEntry(id)!.move));
    expect(poses).toEqual(["wake", "talk", "think", "yay", "huh", "oops", "talk"]);
  });

  it("tells a move's zone by its props and eyes", () => {
    expect(["hearts", "glance", "wake-slide"].map((id) => zoneOf(moveEntry(id)!.move))).toEqual(["lane", "face", "body"]);
  });
});

describe("every move's data", () => {
  const cases = ALL_MOVES.map((move) => [move.id, move] as const);

  it.each(cases)("%s stays within its length and draws only what its pack has", (_, move) => {
    const { pack } = moveEntry(move.id)!;
    const times = move.keys.map((key) => key.t);
    expect([...times].sort((a, b) => a - b)).toEqual(times);
    expect(times.every((t) => t >= 0 && t <= move.dur)).toBe(true);
    for (const frame of [...move.keys, move.still]) {
      for (const stamp of frame.fx ?? []) {
        const glyph = glyphOf(pack, stamp.g);
        expect(glyph, stamp.g).toBeDefined();
        expect(glyph!.join("").replaceAll(".", "")).toMatch(new RegExp(`^[${CODES.move}]+$`));
      }
      if (frame.body !== undefined && frame.body !== "base") {
        expect(move.only, frame.body).toBeDefined();
        expect(pack.frames[move.only!]?.[frame.body], frame.body).toHaveLength(12);
      }
    }
    if (move.tint) expect(pack.tints[move.tint]).toBeDefined();
  });
});

describe("track merging", () => {
  const rows: [string, KeyFrame[][], KeyFrame[]][] = [
    [
      "puts a key frame at every time of any track",
      [[{ t: 0, y: -1 }, { t: 200, y: 0 }], [{ t: 100, eyes: "happy" }]],
      [{ t: 0, y: -1 }, { t: 100, eyes: "happy" }, { t: 200, y: 0 }],
    ],
    [
      "joins fields set at one time by different tracks",
      [[{ t: 0, y: -1 }], [{ t: 0, eyes: "wide" }]],
      [{ t: 0, y: -1, eyes: "wide" }],
    ],
    [
      "accepts two tracks agreeing on a field",
      [[{ t: 0, y: -1 }], [{ t: 0, y: -1 }]],
      [{ t: 0, y: -1 }],
    ],
    [
      "shows every track's latest stamps, in track order",
      [
        [{ t: 0, fx: [{ g: "heart", at: "lane" }] }, { t: 300, fx: [] }],
        [{ t: 100, fx: [{ g: "note", at: "lane", dy: 2 }] }],
      ],
      [
        { t: 0, fx: [{ g: "heart", at: "lane" }] },
        { t: 100, fx: [{ g: "heart", at: "lane" }, { g: "note", at: "lane", dy: 2 }] },
        { t: 300, fx: [{ g: "note", at: "lane", dy: 2 }] },
      ],
    ],
    [
      "leaves out stamps at a time no track sets them",
      [[{ t: 0, fx: [{ g: "heart", at: "lane" }] }], [{ t: 100, y: -1 }]],
      [{ t: 0, fx: [{ g: "heart", at: "lane" }] }, { t: 100, y: -1 }],
    ],
  ];
  it.each(rows)("%s", (_, tracks, expected) => expect(merge(...tracks)).toEqual(expected));

  it("refuses two tracks setting one field differently at one time", () => {
    expect(() => merge([{ t: 0 }, { t: 150, y: -1 }], [{ t: 150, y: -2 }])).toThrow("merge: two tracks set y at 150ms");
  });

  it("loads packs without conflicts", () => {
    expect(PACKS.map((pack) => pack.moves.length)).toEqual([22, 10, 11, 23, 6, 28, 29]);
  });
});
