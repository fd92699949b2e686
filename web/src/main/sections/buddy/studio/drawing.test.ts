import { describe, expect, it } from "vitest";
import { applyTool, flipped, fullRows, HISTORY_LIMIT, lineCells, pushHistory, storedPixels, type DrawState } from "./drawing";

const blank: DrawState = { pixels: [], face: [2, 4] };
const painted = (state: DrawState) =>
  fullRows(state.pixels).flatMap((row, y) => [...row].flatMap((c, x) => (c === "." ? [] : [`${x},${y}:${c}`])));

describe("the drawing grid's edits", () => {
  it.each([
    { from: [0, 0], to: [3, 1], cells: [[0, 0], [1, 0], [2, 1], [3, 1]] },
    { from: [3, 1], to: [0, 0], cells: [[3, 1], [2, 1], [1, 0], [0, 0]] },
    { from: [5, 5], to: [5, 8], cells: [[5, 5], [5, 6], [5, 7], [5, 8]] },
    { from: [2, 2], to: [4, 4], cells: [[2, 2], [3, 3], [4, 4]] },
    { from: [7, 7], to: [7, 7], cells: [[7, 7]] },
  ] as const)("draws the line of cells from $from to $to", ({ from, to, cells }) => {
    expect(lineCells(from, to)).toEqual(cells);
  });

  it("fills only the 4-connected region, mirrors the pencil and places the face left of the cell", () => {
    const wall = applyTool(blank, "pencil", "o", lineCells([0, 3], [11, 3]), false);
    const filled = applyTool(wall, "fill", "b", [[4, 0]], false);
    expect(fullRows(filled.pixels).slice(0, 4)).toEqual(["bbbbbbbbbbbb", "bbbbbbbbbbbb", "bbbbbbbbbbbb", "oooooooooooo"]);
    expect(fullRows(filled.pixels)[4]).toBe("............");

    expect(painted(applyTool(blank, "pencil", "3", [[1, 2]], true))).toEqual(["1,2:3", "10,2:3"]);
    expect(applyTool(blank, "face", "b", [[9, 11]], false).face).toEqual([3, 8]);
    expect(applyTool(blank, "face", "b", [[0, 0]], false).face).toEqual([1, 0]);
    expect(flipped({ pixels: [], face: [1, 5] }).face).toEqual([3, 5]);
  });

  it("stores an erased drawing as no rows and keeps the newest 50 undo states", () => {
    const dot = applyTool(blank, "pencil", "b", [[0, 0]], false);
    expect(storedPixels(applyTool(dot, "eraser", "b", [[0, 0]], false).pixels)).toEqual([]);
    let history: DrawState[] = [];
    for (let i = 0; i <= HISTORY_LIMIT; i++) history = pushHistory(history, { pixels: [], face: [1, i % 9] });
    expect(history).toHaveLength(50);
    expect(history[0].face).toEqual([1, 1]);
  });
});
