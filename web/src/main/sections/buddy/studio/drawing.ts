// The 12 × 12 drawing as the grid edits it: whole-state changes only, so a gesture can be
// compared with what was there before and undone as one step.
import { GRID, type Point } from "../../../../shared/mascot/art";
import { clampFace, paintedDrawing } from "../../../../shared/mascot/look";

export type Tool = "pencil" | "eraser" | "fill" | "face";

export const PAINT_CODES = ["o", "b", "s", "h", "c", "a", "1", "2", "3", "4", "5", "6"] as const;

/** What one undo step puts back. */
export type DrawState = { pixels: readonly string[]; face: Point };

export const HISTORY_LIMIT = 50;

const EMPTY_ROW = ".".repeat(GRID);

/** Always 12 full rows, so tools never need to care whether anything is drawn yet. */
export function fullRows(pixels: readonly string[]): string[] {
  return pixels.length === GRID ? [...pixels] : Array.from({ length: GRID }, () => EMPTY_ROW);
}

export function isEmpty(pixels: readonly string[]): boolean {
  return !paintedDrawing(pixels);
}

export function sameState(a: DrawState, b: DrawState): boolean {
  return a.face[0] === b.face[0] && a.face[1] === b.face[1] && fullRows(a.pixels).join("/") === fullRows(b.pixels).join("/");
}

/** The cells of the straight line from `from` to `to`, both ends included. */
export function lineCells(from: Point, to: Point): Point[] {
  let [x, y] = from;
  const [x1, y1] = to;
  const dx = Math.abs(x1 - x);
  const dy = -Math.abs(y1 - y);
  const sx = x < x1 ? 1 : -1;
  const sy = y < y1 ? 1 : -1;
  let err = dx + dy;
  const cells: Point[] = [[x, y]];
  while (x !== x1 || y !== y1) {
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
    cells.push([x, y]);
  }
  return cells;
}

function setCell(rows: string[], [x, y]: Point, code: string): void {
  rows[y] = rows[y].slice(0, x) + code + rows[y].slice(x + 1);
}

function floodFill(rows: string[], [x0, y0]: Point, code: string): void {
  const target = rows[y0][x0];
  if (target === code) return;
  const stack: Point[] = [[x0, y0]];
  while (stack.length > 0) {
    const [x, y] = stack.pop()!;
    if (x < 0 || y < 0 || x >= GRID || y >= GRID || rows[y][x] !== target) continue;
    setCell(rows, [x, y], code);
    stack.push([x + 1, y], [x - 1, y], [x, y + 1], [x, y - 1]);
  }
}

/** The state after a tool is applied at cells (in order); the last cell places the face or seeds the fill. */
export function applyTool(state: DrawState, tool: Tool, paint: string, cells: readonly Point[], mirror: boolean): DrawState {
  const last = cells[cells.length - 1];
  if (last === undefined) return state;
  if (tool === "face") return { pixels: state.pixels, face: clampFace([last[0] - 1, last[1]]) };
  const rows = fullRows(state.pixels);
  const code = tool === "eraser" ? "." : paint;
  if (tool === "fill") {
    floodFill(rows, last, code);
  } else {
    for (const cell of cells) {
      setCell(rows, cell, code);
      if (mirror) setCell(rows, [GRID - 1 - cell[0], cell[1]], code);
    }
  }
  return { pixels: rows, face: state.face };
}

/** The drawing mirrored left to right, the face with it. */
export function flipped(state: DrawState): DrawState {
  const rows = fullRows(state.pixels).map((row) => [...row].reverse().join(""));
  return { pixels: rows, face: clampFace([4 - state.face[0], state.face[1]]) };
}

/** The stored form: no rows at all when nothing is painted. */
export function storedPixels(pixels: readonly string[]): string[] {
  return isEmpty(pixels) ? [] : fullRows(pixels);
}

/** Pushes a state, keeping the newest 50. */
export function pushHistory(history: readonly DrawState[], state: DrawState): DrawState[] {
  return [...history, state].slice(-HISTORY_LIMIT);
}
