// The user's look for the buddy: what is kept when saving, the random look, the accessory
// toggle, and the sprite model (rows, face and anchors) a theme and a look resolve to.
import type { MascotStyle, OverlayMascot } from "../ipc/types";
import {
  ACCESSORIES,
  ACCESSORY_IDS,
  BASE_ANCHORS,
  BASE_SPRITES,
  COLOUR_IDS,
  COLOUR_PALETTE,
  CODES,
  GRID,
  type AccessoryId,
  type Anchors,
  type BaseTheme,
  type ColourId,
  type Point,
} from "./art";
import { sanitizeName } from "./name";

export const DEFAULT_FACE: Point = [2, 4];

export const DEFAULT_LOOK: MascotStyle = { body: "", accent: "", accessories: [], name: "", pixels: [], face: [2, 4] };

const ID = /^[a-z0-9]{1,16}$/;
const MAX_ACCESSORIES = 8;

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

function wholeOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.round(value) : fallback;
}

/** Where a drawing's eyes go: x 1–3, y 0–8; missing values fall back to the default face. */
export function clampFace(face: readonly unknown[] | undefined): [number, number] {
  return [clamp(wholeOr(face?.[0], DEFAULT_FACE[0]), 1, 3), clamp(wholeOr(face?.[1], DEFAULT_FACE[1]), 0, 8)];
}

/** A drawing is 12 rows of 12 characters the user may paint with. */
export function validDrawing(pixels: readonly unknown[] | undefined): pixels is string[] {
  return (
    Array.isArray(pixels) &&
    pixels.length === GRID &&
    pixels.every((row) => typeof row === "string" && row.length === GRID && [...row].every((c) => CODES.drawing.includes(c)))
  );
}

/** A valid drawing with at least one painted pixel. */
export function paintedDrawing(pixels: readonly unknown[] | undefined): pixels is string[] {
  return validDrawing(pixels) && pixels.some((row) => /[^.]/.test(row));
}

export function colourOf(id: string): (typeof COLOUR_PALETTE)[ColourId] | undefined {
  return Object.hasOwn(COLOUR_PALETTE, id) ? COLOUR_PALETTE[id as ColourId] : undefined;
}

function keepId(value: unknown): string {
  return typeof value === "string" && ID.test(value) ? value : "";
}

/** What is stored for a look: bad ids and drawings are dropped, never refused. */
export function sanitizeLook(look: Partial<MascotStyle> | null | undefined): MascotStyle {
  const accessories = Array.isArray(look?.accessories) ? look.accessories.map(keepId).filter((id) => id !== "") : [];
  return {
    body: keepId(look?.body),
    accent: keepId(look?.accent),
    accessories: [...new Set(accessories)].slice(0, MAX_ACCESSORIES),
    name: typeof look?.name === "string" ? sanitizeName(look.name) : "",
    pixels: validDrawing(look?.pixels) ? [...look.pixels] : [],
    face: clampFace(look?.face),
  };
}

export function isAccessory(id: string): id is AccessoryId {
  return Object.hasOwn(ACCESSORIES, id);
}

/** Removes a worn accessory, or wears it in place of whatever shares its slot. */
export function toggleAccessory(accessories: readonly string[], id: string): string[] {
  if (!isAccessory(id)) return [...accessories];
  if (accessories.includes(id)) return accessories.filter((worn) => worn !== id);
  const slot = ACCESSORIES[id].slot;
  return [...accessories.filter((worn) => !isAccessory(worn) || ACCESSORIES[worn].slot !== slot), id];
}

export type RandomKeep = { accent?: boolean; accessories?: boolean };

/** A random base, colours and accessories; name, drawing and face stay. */
export function randomLook(
  look: MascotStyle,
  random: () => number,
  keep: RandomKeep = {},
): { theme: OverlayMascot; look: MascotStyle } {
  const pick = <T>(list: readonly T[]): T => list[Math.min(list.length - 1, Math.floor(random() * list.length))];
  const bases: OverlayMascot[] = ["mic", "cat", "ghost", "bot"];
  if (paintedDrawing(look.pixels)) bases.push("custom");
  const theme = pick(bases);
  const body = pick(COLOUR_IDS);
  const accent = keep.accent ? look.accent : pick(COLOUR_IDS);
  let accessories = look.accessories;
  if (!keep.accessories) {
    const count = Math.floor(random() * 3);
    const left = [...ACCESSORY_IDS];
    const taken: AccessoryId[] = [];
    while (taken.length < count && left.length > 0) {
      const [id] = left.splice(Math.floor(random() * left.length), 1);
      if (!taken.some((worn) => ACCESSORIES[worn].slot === ACCESSORIES[id].slot)) taken.push(id);
    }
    accessories = taken;
  }
  return { theme, look: { ...look, body, accent, accessories } };
}

/** "custom" without a drawing to show falls back to the mic. */
export function resolvedTheme(theme: string, look: Pick<MascotStyle, "pixels">): OverlayMascot {
  if (theme === "custom") return paintedDrawing(look.pixels) ? "custom" : "mic";
  return theme === "classic" || isBase(theme) ? (theme as OverlayMascot) : "mic";
}

/** A chosen accent colour takes the place of the theme's page accent wherever the buddy stands. */
export function pageAccentStyle(theme: string, look: Pick<MascotStyle, "accent">): Record<string, string> {
  const accent = theme === "classic" ? undefined : colourOf(look.accent);
  return accent === undefined ? {} : { "--m-acc": `light-dark(${accent.l}, ${accent.d})` };
}

export function isBase(theme: string): theme is BaseTheme {
  return Object.hasOwn(BASE_SPRITES, theme);
}

export type SpriteModel = { kind: BaseTheme | "custom"; rows: readonly string[]; anchors: Anchors };

/** The rows, face and anchors drawn for a theme and a look. */
export function spriteModel(theme: string, look: Pick<MascotStyle, "pixels" | "face">): SpriteModel {
  if (theme === "custom" && paintedDrawing(look.pixels)) {
    return { kind: "custom", rows: look.pixels, anchors: drawingAnchors(look.pixels, clampFace(look.face)) };
  }
  const base = isBase(theme) ? theme : "mic";
  return { kind: base, rows: BASE_SPRITES[base], anchors: BASE_ANCHORS[base] };
}

function drawingAnchors(rows: readonly string[], eyes: Point): Anchors {
  const painted = (row: string) => [...row].flatMap((c, x) => (c === "." ? [] : [x]));
  const columns = rows.flatMap(painted);
  const top = rows.findIndex((row) => painted(row).length > 0);
  const left = Math.min(...columns);
  const right = Math.max(...columns);
  const onEyes = painted(rows[eyes[1]]);
  const f = onEyes.length > 0 ? onEyes[0] : left;
  const g = onEyes.length > 0 ? onEyes[onEyes.length - 1] : right;
  const y = Math.min(top, eyes[1] - 3);
  return {
    eyes,
    head: [Math.round((left + right + 1) / 2), y],
    bow: [Math.min(7, Math.max(0, right - 4)), y],
    ears: [f, g, eyes[1]],
  };
}

/** The buddy's name as the pages show it. */
export function displayName(theme: string, look: Pick<MascotStyle, "name" | "pixels">, t: (key: string) => string): string {
  const name = look.name.trim();
  if (name !== "") return name;
  if (theme === "classic") return t("settings.mascot.genericName");
  if (theme === "custom" && paintedDrawing(look.pixels)) return t("settings.mascot.customName");
  const shown = theme === "custom" || !isBase(theme) ? "mic" : theme;
  return t(`settings.mascot.options.${shown}`);
}
