// Where the pet stage paints, as rectangles of the window: the panel takes clicks only there,
// so a click on the clear rest of the pet's window reaches the window below it.

/** [x, y, width, height] in CSS pixels of the window. */
export type ShapeRect = [number, number, number, number];

// Sub-samples per cell side when reading a strip's alpha: a thin whisker still counts.
const SAMPLES = 4;
// Alpha (0–255) below which a strip's pixel counts as clear.
const CLEAR = 8;

/** For each of n × n cells of a strip's frame, whether any frame of the strip paints there. */
type Mask = { n: number; cells: boolean[] };

const masks = new Map<string, Promise<Mask | null>>();

/** The strip's mask, read once per picture; null when the picture cannot be read. */
export function stripMask(url: string, frames: number, n: number, contain: boolean): Promise<Mask | null> {
  const key = `${n}/${frames}/${contain}/${url}`;
  let mask = masks.get(key);
  if (mask === undefined) {
    mask = readMask(url, frames, n, contain).catch(() => null);
    masks.set(key, mask);
  }
  return mask;
}

async function readMask(url: string, frames: number, n: number, contain: boolean): Promise<Mask | null> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const side = n * SAMPLES;
  const canvas = document.createElement("canvas");
  canvas.width = side * frames;
  canvas.height = side;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (context === null) return null;
  if (contain) {
    // One picture fitted into the square, standing on its bottom edge.
    const scale = Math.min(side / image.naturalWidth, side / image.naturalHeight);
    const w = image.naturalWidth * scale;
    const h = image.naturalHeight * scale;
    context.drawImage(image, (side - w) / 2, side - h, w, h);
  } else {
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
  }
  const alpha = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const cells = new Array<boolean>(n * n).fill(false);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < canvas.width; x++) {
      if (alpha[(y * canvas.width + x) * 4 + 3] < CLEAR) continue;
      const column = Math.floor((x % side) / SAMPLES);
      cells[Math.floor(y / SAMPLES) * n + column] = true;
    }
  }
  return { n, cells };
}

// Boxes that only hold what is drawn inside them.
const HOLDERS = ["pet-stage", "pet-box", "pet-turn", "pet-face", "pet-body", "cat-box"];

function paints(element: Element): boolean {
  if (element instanceof SVGSVGElement) return false;
  return !HOLDERS.some((name) => element.classList.contains(name));
}

/** Whether the strip paints at the window point (x, y), the strip standing in `rect`, turned
 *  by `turn` degrees and mirrored when `flipped`. */
function stripPaints(mask: Mask, rect: DOMRect, turn: number, flipped: boolean, x: number, y: number): boolean {
  const a = (x - (rect.left + rect.width / 2)) / rect.width;
  const b = (y - (rect.top + rect.height / 2)) / rect.height;
  const angle = (turn * Math.PI) / 180;
  const cos = Math.round(Math.cos(angle));
  const sin = Math.round(Math.sin(angle));
  let u = a * cos + b * sin;
  const v = -a * sin + b * cos;
  if (flipped) u = -u;
  const column = Math.min(mask.n - 1, Math.max(0, Math.floor((u + 0.5) * mask.n)));
  const row = Math.min(mask.n - 1, Math.max(0, Math.floor((v + 0.5) * mask.n)));
  return mask.cells[row * mask.n + column];
}

/** Cells of `cell` pixels across the pet's box that show something, grown by one cell so a
 *  hop or a breath stays inside, merged into rectangles; then the bubble and its tail. */
export function stageShape(stage: HTMLElement, cell: number, turn: number, mask: Mask | null): ShapeRect[] {
  const rects: ShapeRect[] = [];
  const box = stage.querySelector(".pet-box");
  if (box !== null && cell > 0) {
    const area = box.getBoundingClientRect();
    const columns = Math.round(area.width / cell);
    const rows = Math.round(area.height / cell);
    const strip = box.querySelector(".preal");
    const stripRect = strip?.getBoundingClientRect();
    const flipped = stage.classList.contains("pflip");
    const drawn = new Array<boolean>(columns * rows).fill(false);
    for (let row = 0; row < rows; row++) {
      for (let column = 0; column < columns; column++) {
        const x = area.left + (column + 0.5) * cell;
        const y = area.top + (row + 0.5) * cell;
        const hit = document.elementFromPoint(x, y);
        if (hit === null || !box.contains(hit)) continue;
        if (hit === strip && stripRect !== undefined) {
          drawn[row * columns + column] = mask === null || stripPaints(mask, stripRect, turn, flipped, x, y);
        } else {
          drawn[row * columns + column] = paints(hit);
        }
      }
    }
    const grown = drawn.map((_, i) => {
      const row = Math.floor(i / columns);
      const column = i % columns;
      for (let r = Math.max(0, row - 1); r <= Math.min(rows - 1, row + 1); r++) {
        for (let c = Math.max(0, column - 1); c <= Math.min(columns - 1, column + 1); c++) {
          if (drawn[r * columns + c]) return true;
        }
      }
      return false;
    });
    rects.push(...runs(grown, columns, rows).map(([c, r, w, h]): ShapeRect => [area.left + c * cell, area.top + r * cell, w * cell, h * cell]));
  }
  for (const part of stage.querySelectorAll(".pet-bubble, .pet-bubble-tail")) {
    const r = part.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) rects.push([r.left, r.top, r.width, r.height]);
  }
  return rects.map((r) => r.map((value) => Math.round(value)) as ShapeRect);
}

/** Rows of set cells as runs, a run continuing down while the rows below have the same one. */
function runs(cells: boolean[], columns: number, rows: number): ShapeRect[] {
  const open = new Map<string, ShapeRect>();
  const out: ShapeRect[] = [];
  for (let row = 0; row < rows; row++) {
    const here = new Set<string>();
    let column = 0;
    while (column < columns) {
      if (!cells[row * columns + column]) {
        column++;
        continue;
      }
      const start = column;
      while (column < columns && cells[row * columns + column]) column++;
      const key = `${start}/${column}`;
      here.add(key);
      const run = open.get(key);
      if (run !== undefined) run[3]++;
      else open.set(key, [start, row, column - start, 1]);
    }
    for (const [key, run] of open) {
      if (here.has(key)) continue;
      out.push(run);
      open.delete(key);
    }
  }
  out.push(...open.values());
  return out;
}
