import { describe, expect, it } from "vitest";
import { DEFAULT_LOOK, spriteModel } from "../look";
import { EYES, MOUTHS } from "../art";
import { ALL_MOVES, movesOf } from "./catalogue";
import { compiledMove, percentOf, type CompiledMove } from "./compile";
import { spriteLayers } from "./layers";

const compiled = (id: string) => compiledMove(id) as CompiledMove;

/** The key frames of one of a move's animations, as [percent, declaration] in order. */
function keyframesOf(move: CompiledMove, suffix: string): [string, string][] {
  const match = new RegExp(`@keyframes ${move.class}-${suffix} \\{ (.*) \\}`).exec(move.css);
  if (!match) return [];
  return [...match[1].matchAll(/([\d.]+)% \{ ([^;]+); \}/g)].map((m) => [m[1], m[2]]);
}

const at = (frames: [string, string][], percent: string) => frames.find(([p]) => p === percent)?.[1];

describe("key-frame percentages", () => {
  const rows: [string, number, number, number][] = [
    ["the start", 0, 900, 0],
    ["a third of a beat", 75, 900, 8.3333],
    ["a whole share", 450, 900, 50],
    ["the end", 700, 700, 100],
    ["a binary fraction just below a step", 1400, 2400, 58.3333],
    ["an exact tenth", 150, 1500, 10],
  ];
  it.each(rows)("%s", (_, t, duration, expected) => expect(percentOf(t, duration)).toBe(expected));
});

describe("compiling a move", () => {
  it("holds the last key frame until the end and then snaps to rest", () => {
    // double-hop: y back to 0 at 600 of 700, the squash at 300.
    const hop = compiled("double-hop");
    const actor = keyframesOf(hop, "a");
    expect(at(actor, "0")).toBe("transform: translate(calc(0 * var(--cell)), calc(-1 * var(--cell)))");
    expect(at(actor, "10.7142")).toBe("transform: translate(calc(0 * var(--cell)), calc(-2 * var(--cell)))");
    expect(actor.slice(-2)).toEqual([["85.7142", "transform: none"], ["100", "transform: none"]]);
    // confetti's last stamps clear at 750 of 900; the layer stays hidden to the end.
    const confetti = compiled("confetti");
    const last = confetti.layers.findIndex((layer) => layer.kind === "stamp" && layer.stamp.dy === 6);
    expect(keyframesOf(confetti, String(last))).toEqual([["0", "opacity: 0"], ["66.6666", "opacity: 1"], ["83.3333", "opacity: 0"], ["100", "opacity: 0"]]);
  });

  it("writes the first key frame at 0 % and a 75 ms key of a 900 ms move at 8.3333 %", () => {
    const gold = compiled("mic-goldmic");
    expect(keyframesOf(gold, "a").map(([p]) => p)).toEqual(["0", "8.3333", "16.6666", "33.3333", "41.6666", "50", "100"]);
    expect(gold.css).toContain(`${gold.class}-a 900ms step-end var(--mit, 1) both`);
  });

  it("shares one layer for the same stamp in the same place across key frames", () => {
    const book = compiled("book");
    const books = book.layers.filter((layer) => layer.kind === "stamp" && layer.stamp.g === "book-a");
    expect(books).toHaveLength(1);
    const k = book.layers.indexOf(books[0]);
    expect(keyframesOf(book, String(k))).toEqual([["0", "opacity: 1"], ["37.5", "opacity: 0"], ["62.5", "opacity: 1"], ["100", "opacity: 0"]]);
  });

  it("keeps the two pencils apart", () => {
    const [notes, command] = [compiled("notes"), compiled("cmd-pencil")];
    const pencil = (move: CompiledMove) => move.layers.find((layer) => layer.kind === "stamp" && layer.stamp.g === "pencil")!;
    const glyph = (move: CompiledMove) => (pencil(move).kind === "stamp" ? move.pack.glyphs.pencil : undefined);
    expect(notes.pack.id).toBe("listen");
    expect(command.pack.id).toBe("features");
    expect(glyph(notes)).not.toEqual(glyph(command));
  });

  it("hides a worn hat while the party hat shows and in its still frame", () => {
    const party = compiled("partyhat");
    expect(keyframesOf(party, "w-head")).toEqual([["0", "opacity: 0"], ["100", "opacity: 1"]]);
    expect(party.css).toContain(`.msprite.acting.${party.class}.mcalm .macc-head { opacity: 0; }`);
  });

  it("shows the level meter's twinkles by the voice's level step", () => {
    const vu = compiled("mic-vu");
    expect(vu.followsLevel).toBe(true);
    expect(vu.animated).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(vu.css).toContain(`.msprite.acting.${vu.class}[data-lv="0"] .ml0 { visibility: hidden; }`);
    const eighth = vu.css.split("\n").find((rule) => rule.endsWith(".ml7 { visibility: hidden; }"))!;
    expect(eighth.match(/data-lv="(\d)"/g)).toHaveLength(8);
    expect(eighth).not.toContain('data-lv="8"');
    expect(vu.still).toEqual([8, 9, 10, 11]);
  });

  it("fades the ghost to half in its calm frame", () => {
    const ghost = compiled("ghost-invisible");
    expect(ghost.css).toContain(`.msprite.acting.${ghost.class}.mcalm .mb { opacity: 0.5; }`);
    expect(keyframesOf(ghost, "f")).toEqual([
      ["0", "opacity: 0.7"], ["16.6666", "opacity: 0.4"], ["66.6666", "opacity: 0.7"], ["83.3333", "opacity: 1"], ["100", "opacity: 1"],
    ]);
  });

  it("hides the pose's effect while lane props reach its rows", () => {
    expect([compiled("gear").hidesEffect, compiled("confetti").hidesEffect, compiled("nod").hidesEffect]).toEqual([true, true, false]);
  });

  it("turns and mirrors the body around its centre and sinks it to a peek", () => {
    expect(at(keyframesOf(compiled("undo-rewind"), "b"), "12.5")).toBe("transform: translate(0px, 0px) translate(6px, 6px) rotate(270deg) translate(-6px, -6px)");
    expect(at(keyframesOf(compiled("peek"), "b"), "8.3333")).toBe("transform: translate(0px, calc(var(--peek) * 1px))");
  });

  it("tints while playing and compiles an unknown id to nothing", () => {
    expect(compiled("cat-maneki").css).toMatch(/:not\(\.asleep\) \{ --m-b: #fff7ee; --m-s: #e9dccd; --m-h: #ffffff; --m-a: #ffc53d; \}/);
    expect(compiledMove("no-such-move")).toBeNull();
  });

  it("compiles every move", () => {
    for (const move of ALL_MOVES) expect(compiledMove(move.id)?.css, move.id).toContain("@keyframes");
  });
});

function glyphCells(rows: readonly string[], [x0, y0]: [number, number]): string[] {
  return rows.flatMap((row, j) => [...row].flatMap((code, i) => (code === "_" || code === "." ? [] : [`${x0 + i},${y0 + j}`])));
}

describe("layers for a sprite", () => {
  const DRAWING = Array.from({ length: 12 }, (_, y) => (y >= 2 && y <= 10 ? ".obbbbbbbbo." : "............"));

  it("keeps props of listening moves off a custom drawing's face", () => {
    const face: [number, number] = [2, 4];
    const model = spriteModel("custom", { pixels: DRAWING, face });
    const faceCells = new Set([
      ...Object.values(EYES).flatMap((rows) => glyphCells(rows, face)),
      ...Object.values(MOUTHS).flatMap((rows) => glyphCells(rows, [4, 6])),
    ]);
    const listening = movesOf("custom").filter((move) => move.scenes.includes("listen") || move.scenes.includes("hush"));
    for (const move of listening) {
      for (const layer of spriteLayers(model, compiled(move.id), false).filter((l) => l.place === "box")) {
        const cells = layer.paths.flatMap(([, d]) => [...d.matchAll(/M(-?\d+) (-?\d+)/g)].map((m) => `${m[1]},${m[2]}`));
        expect(cells.filter((cell) => faceCells.has(cell)), move.id).toEqual([]);
      }
    }
    // The blush keeps its cheek pixels beside the mouth.
    const [blush] = spriteLayers(model, compiled("smile"), false).filter((layer) => layer.place === "box");
    expect(blush.paths).toEqual([["3", "M2 6h1v1h-1zM3 6h1v1h-1zM8 6h1v1h-1zM9 6h1v1h-1z"]]);
  });

  it("draws a body frame only for the theme that has it", () => {
    const scan = compiled("bot-scan");
    expect(spriteLayers(spriteModel("bot", DEFAULT_LOOK), scan, true)).toHaveLength(1);
    expect(spriteLayers(spriteModel("custom", { pixels: DRAWING, face: [2, 4] }), scan, true)).toHaveLength(0);
  });

  it("draws the still layers when calm and the animated ones otherwise", () => {
    const vu = compiled("mic-vu");
    const model = spriteModel("mic", DEFAULT_LOOK);
    expect(spriteLayers(model, vu, true).map((layer) => layer.k)).toEqual([8, 9, 10, 11]);
    expect(spriteLayers(model, vu, false).map((layer) => layer.paths[0][1])).toEqual(
      Array.from({ length: 8 }, (_, i) => `M${2 + i} 7h1v1h-1z`),
    );
  });
});
