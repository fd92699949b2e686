// One 1 × 1 square per pixel, the squares of one colour code joined into one path, so the
// style sheet colours each code and the art scales without blurring.
import {
  ACCESSORIES,
  EYES,
  GRID,
  MOUTHS,
  MOUTH_OFFSET,
  SLOT_ORDER,
  type AccessoryId,
  type Anchors,
  type EyesName,
  type MouthName,
  type Point,
  type Slot,
} from "./art";
import { isAccessory } from "./look";

/** Path data per colour code, in first-seen order. */
export type CodePaths = readonly (readonly [code: string, d: string])[];

export type Pixel = readonly [x: number, y: number, code: string];

const TRANSPARENT = "._";

export function pixelsOf(rows: readonly string[], at: Point): Pixel[] {
  return rows.flatMap((row, j) =>
    [...row].flatMap((code, i): Pixel[] => (TRANSPARENT.includes(code) ? [] : [[at[0] + i, at[1] + j, code]])),
  );
}

export function joinPaths(pixels: readonly Pixel[], allowed?: string): CodePaths {
  const byCode = new Map<string, string>();
  for (const [x, y, code] of pixels) {
    if (allowed !== undefined && !allowed.includes(code)) continue;
    byCode.set(code, `${byCode.get(code) ?? ""}M${x} ${y}h1v1h-1z`);
  }
  return [...byCode];
}

function onGrid([x, y]: Pixel): boolean {
  return x >= 0 && x < GRID && y >= 0 && y < GRID;
}

/** A glyph image drawn at an offset; codes outside `allowed` draw nothing. */
export function glyphPaths(rows: readonly string[], at: Point = [0, 0], allowed?: string): CodePaths {
  return joinPaths(pixelsOf(rows, at), allowed);
}

const cache = new Map<string, CodePaths>();

function cached(key: string, build: () => CodePaths): CodePaths {
  let paths = cache.get(key);
  if (paths === undefined) {
    paths = build();
    cache.set(key, paths);
  }
  return paths;
}

export function eyePaths(name: EyesName, eyes: Point): CodePaths {
  return cached(`e:${name}:${eyes.join()}`, () => joinPaths(pixelsOf(EYES[name], eyes).filter(onGrid), "e13"));
}

export function mouthPaths(name: MouthName, eyes: Point): CodePaths {
  const at: Point = [eyes[0] + MOUTH_OFFSET[0], eyes[1] + MOUTH_OFFSET[1]];
  return cached(`m:${name}:${eyes.join()}`, () => joinPaths(pixelsOf(MOUTHS[name], at).filter(onGrid), "ec1"));
}

/** An effect's art beside the body on the stage; the key names it ("spark", "polish"). */
export function effectPaths(key: string, art: { at: Point; rows: readonly string[] }): CodePaths {
  return cached(`fx:${key}`, () => joinPaths(pixelsOf(art.rows, art.at), "zadk"));
}

function headphonePixels(eyes: Point, [left, right, y]: Anchors["ears"]): Pixel[] {
  const l = Math.max(0, Math.min(left, eyes[0] - 2));
  const lw = Math.max(1, Math.min(2, eyes[0] - l));
  const li = l + lw - 1;
  const r = Math.min(11, Math.max(right - 1, eyes[0] + 8));
  const rw = Math.min(2, 12 - r);
  const pixels: Pixel[] = [];
  for (let x = li; x <= r; x++) pixels.push([x, y - 3, "a"]);
  pixels.push([li, y - 2, "a"], [r, y - 2, "a"]);
  for (let j = 0; j < 3; j++) {
    for (let i = 0; i < lw; i++) pixels.push([l + i, y - 1 + j, "3"]);
    for (let i = 0; i < rw; i++) pixels.push([r + i, y - 1 + j, "3"]);
  }
  return pixels;
}

function accessoryPixels(id: AccessoryId, anchors: Anchors): Pixel[] {
  const { eyes, head, bow, ears } = anchors;
  switch (id) {
    case "hat":
      return pixelsOf(ACCESSORIES.hat.rows, [head[0] - 4, head[1]]);
    case "crown":
      return pixelsOf(ACCESSORIES.crown.rows, [head[0] - 3, head[1]]);
    case "bow":
      return pixelsOf(ACCESSORIES.bow.rows, bow);
    case "glasses":
      return pixelsOf(ACCESSORIES.glasses.rows, [eyes[0] - 1, eyes[1] - 1]);
    case "headphones":
      return headphonePixels(eyes, ears);
  }
}

export type AccessoryLayer = { slot: Slot; paths: CodePaths };

/** One layer per worn slot, in drawing order; unknown ids draw nothing. */
export function accessoryLayers(accessories: readonly string[], anchors: Anchors): AccessoryLayer[] {
  const worn = accessories.filter(isAccessory);
  return SLOT_ORDER.flatMap((slot) => {
    const pixels = worn.filter((id) => ACCESSORIES[id].slot === slot).flatMap((id) => accessoryPixels(id, anchors));
    return pixels.length === 0 ? [] : [{ slot, paths: joinPaths(pixels.filter(onGrid), "oa123456") }];
  });
}

export type AccessoryPreview = { box: readonly [x: number, y: number, width: number, height: number]; paths: CodePaths; outline: string };

/** An accessory on its own, cropped with one free cell around it and a ring of the cells touching it. */
export function accessoryPreview(id: string, anchors: Anchors): AccessoryPreview | null {
  if (!isAccessory(id)) return null;
  const pixels = accessoryPixels(id, anchors).filter(onGrid);
  const xs = pixels.map(([x]) => x);
  const ys = pixels.map(([, y]) => y);
  const [x0, y0] = [Math.min(...xs) - 1, Math.min(...ys) - 1];
  const [x1, y1] = [Math.max(...xs) + 1, Math.max(...ys) + 1];
  const painted = new Set(pixels.map(([x, y]) => `${x},${y}`));
  let outline = "";
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      if (painted.has(`${x},${y}`)) continue;
      const touches = [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]].some(([a, b]) => painted.has(`${a},${b}`));
      if (touches) outline += `M${x} ${y}h1v1h-1z`;
    }
  }
  return { box: [x0, y0, x1 - x0 + 1, y1 - y0 + 1], paths: joinPaths(pixels), outline };
}
