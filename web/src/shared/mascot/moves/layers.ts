// The paths a sprite draws for a move's layers: eyes and mouths at the sprite's face, body
// frames of its kind, and props placed by their anchors on its body.
import { EYES, GRID, MOUTHS, MOUTH_OFFSET, STAGE_WIDTH, type Point } from "../art";
import type { SpriteModel } from "../look";
import { eyePaths, joinPaths, mouthPaths, pixelsOf, type CodePaths, type Pixel } from "../paths";
import { glyphOf } from "./catalogue";
import type { CompiledMove, StampZone } from "./compile";
import type { Stamp } from "./types";

/** Where a layer's group sits in the sprite. */
export type LayerPlace = "frame" | "mouth" | "eyes" | StampZone;

export type SpriteLayer = { k: number; place: LayerPlace; paths: CodePaths };

const PROP_CODES = "obshca123456zdkrt";
const BODY_CODES = "obshcae123456";

const painted = (rows: readonly string[], x: number, y: number) => (rows[y]?.[x] ?? ".") !== ".";

/** One past the last painted pixel of the row two below the eyes; 12 when it is empty. */
function rightEdge(model: SpriteModel): number {
  const row = model.rows[model.anchors.eyes[1] + 2] ?? "";
  const last = Math.max(...[...row].map((code, x) => (code === "." ? -1 : x)));
  return last < 0 ? GRID : last + 1;
}

/** The top of the free run of rows under the body, in the column right of the face's middle. */
function chestFloor(model: SpriteModel): number {
  const [ex, ey] = model.anchors.eyes;
  const x = ex + 3;
  if (painted(model.rows, x, GRID - 1)) return GRID;
  let y = GRID - 1;
  while (y - 1 > ey && !painted(model.rows, x, y - 1)) y -= 1;
  return y;
}

function stampOrigin(model: SpriteModel, stamp: Stamp, rows: readonly string[]): Point {
  const w = Math.max(...rows.map((row) => row.length));
  const h = rows.length;
  const [ex, ey] = model.anchors.eyes;
  const [hx, hy] = model.anchors.head;
  const dx = stamp.dx ?? 0;
  const dy = stamp.dy ?? 0;
  switch (stamp.at) {
    case "lane":
      return [12 + dx, dy];
    case "top":
      return [hx - Math.floor(w / 2) + dx, hy - h + dy];
    case "eyes":
      return [ex + dx, ey + dy];
    case "cheeks":
      return [ex + dx, ey + 2 + dy];
    case "mouth":
      return [ex + 2 + dx, ey + 2 + dy];
    case "chest":
      return [ex + 2 + dx, Math.min(ey + 4, chestFloor(model) - h) + dy];
    case "right":
      return [Math.min(rightEdge(model), STAGE_WIDTH - w) + dx, ey + 1 + dy];
    case "ground":
      return [hx - Math.floor(w / 2) + dx, GRID - h + dy];
    case "abs":
      return [dx, dy];
  }
}

const faceCellCache = new Map<string, Set<string>>();

/** Every cell any eye pattern or mouth could paint at this face. */
function faceCells(eyes: Point): Set<string> {
  const key = eyes.join();
  let cells = faceCellCache.get(key);
  if (cells === undefined) {
    const mouthAt: Point = [eyes[0] + MOUTH_OFFSET[0], eyes[1] + MOUTH_OFFSET[1]];
    const pixels = [
      ...Object.values(EYES).flatMap((rows) => pixelsOf(rows, eyes)),
      ...Object.values(MOUTHS).flatMap((rows) => pixelsOf(rows, mouthAt)),
    ];
    cells = new Set(pixels.map(([x, y]) => `${x},${y}`));
    faceCellCache.set(key, cells);
  }
  return cells;
}

function stampPixels(model: SpriteModel, compiled: CompiledMove, stamp: Stamp): Pixel[] {
  const rows = glyphOf(compiled.pack, stamp.g);
  if (rows === undefined) return [];
  let pixels = pixelsOf(rows, stampOrigin(model, stamp, rows));
  if (model.kind === "custom") {
    // A drawing has no fixed shape: props keep to the stage, and moves that play while the
    // user talks keep off the face so the buddy's expression always reads.
    pixels = pixels.filter(([x, y]) => x >= 0 && x <= 16 && y >= -4 && y <= 11);
    if (compiled.move.scenes.some((scene) => scene === "listen" || scene === "hush")) {
      const face = faceCells(model.anchors.eyes);
      pixels = pixels.filter(([x, y]) => !face.has(`${x},${y}`));
    }
  }
  return pixels;
}

function layerOf(model: SpriteModel, compiled: CompiledMove, k: number): SpriteLayer | null {
  const layer = compiled.layers[k];
  const eyes = model.anchors.eyes;
  switch (layer.kind) {
    case "eyes":
      return { k, place: "eyes", paths: eyePaths(layer.name, eyes) };
    case "mouth":
      return { k, place: "mouth", paths: mouthPaths(layer.name, eyes) };
    case "frame": {
      const frame = model.kind === "custom" ? undefined : compiled.pack.frames[model.kind]?.[layer.name];
      return frame ? { k, place: "frame", paths: joinPaths(pixelsOf(frame, [0, 0]), BODY_CODES) } : null;
    }
    case "stamp":
      return { k, place: layer.zone, paths: joinPaths(stampPixels(model, compiled, layer.stamp), PROP_CODES) };
  }
}

const cache = new Map<string, SpriteLayer[]>();

/** The layers a sprite of this model draws for a move, the still ones when calm; kept per model and move. */
export function spriteLayers(model: SpriteModel, compiled: CompiledMove, calm: boolean): readonly SpriteLayer[] {
  const key = [model.kind, model.rows.join("/"), model.anchors.eyes.join(), compiled.id, calm].join(";");
  let layers = cache.get(key);
  if (layers === undefined) {
    const numbers = calm ? compiled.still : compiled.animated;
    layers = numbers.flatMap((k) => layerOf(model, compiled, k) ?? []);
    cache.set(key, layers);
  }
  return layers;
}
