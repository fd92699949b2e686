// The buddy's 129 moves in their seven packs, in the fixed pack order that numbers them, and
// what other parts ask of a move: the theme's list, the pose it shows, its scene and zone.
import type { PoseName } from "../art";
import { SHARED_GLYPHS } from "./glyphs";
import { DONE } from "./packs/done";
import { FEATURES } from "./packs/features";
import { IDLE } from "./packs/idle";
import { LISTEN } from "./packs/listen";
import { SIG_GHOST_BOT } from "./packs/sig_ghost_bot";
import { SIG_MIC_CAT } from "./packs/sig_mic_cat";
import { THINK } from "./packs/think";
import type { Frame, Move, Pack, Scene } from "./types";

export const PACKS: readonly Pack[] = [LISTEN, THINK, DONE, IDLE, FEATURES, SIG_MIC_CAT, SIG_GHOST_BOT];

export type MoveEntry = { move: Move; pack: Pack; number: number };

const BY_ID = new Map<string, MoveEntry>();
const ALL: MoveEntry[] = [];
{
  let number = 0;
  for (const pack of PACKS) {
    for (const move of pack.moves) {
      const entry = { move, pack, number: number++ };
      ALL.push(entry);
      // A later move with an id already seen is never looked up.
      if (!BY_ID.has(move.id)) BY_ID.set(move.id, entry);
    }
  }
}

/** Every move in pack order. */
export const ALL_MOVES: readonly Move[] = ALL.map((entry) => entry.move);

export function moveEntry(id: string): MoveEntry | undefined {
  return BY_ID.get(id);
}

/** The style class of a move: "ka" and its number. */
export function moveClass(entry: MoveEntry): string {
  return `ka${entry.number}`;
}

const BY_THEME = new Map<string, readonly Move[]>();

/** The shared moves and the theme's own signature moves, in pack order; "custom" gets the shared ones. */
export function movesOf(theme: string): readonly Move[] {
  let moves = BY_THEME.get(theme);
  if (moves === undefined) {
    moves = ALL_MOVES.filter((move) => move.only === undefined || move.only === theme);
    BY_THEME.set(theme, moves);
  }
  return moves;
}

/** A pack's own glyph of a name comes before the shared glyph of that name. */
export function glyphOf(pack: Pack, name: string): readonly string[] | undefined {
  return Object.hasOwn(pack.glyphs, name) ? pack.glyphs[name] : Object.hasOwn(SHARED_GLYPHS, name) ? SHARED_GLYPHS[name] : undefined;
}

/** The pose a move is shown in, by its first scene. */
export function poseOfMove(move: Move): PoseName {
  switch (move.scenes[0] ?? "listen") {
    case "wake":
      return "wake";
    case "think":
      return "think";
    case "cheer":
      return "yay";
    case "notice":
      return move.gate?.notice === "huh" ? "huh" : "oops";
    default:
      return "talk";
  }
}

/** A hush move also plays while the capsule listens. */
export function belongsToScene(move: Move, scene: Scene): boolean {
  return move.scenes.includes(scene) || (scene === "listen" && move.scenes.includes("hush"));
}

export type Zone = "lane" | "face" | "body";

const ZONES = new Map<string, Zone>();

/** Where a move mostly happens, so the director can vary it. */
export function zoneOf(move: Move): Zone {
  let zone = ZONES.get(move.id);
  if (zone === undefined) {
    const frames: Frame[] = [...move.keys, move.still];
    if (frames.some((frame) => frame.fx?.some((stamp) => stamp.at === "lane"))) zone = "lane";
    else if (frames.some((frame) => frame.eyes !== undefined && frame.eyes !== "base")) zone = "face";
    else zone = "body";
    ZONES.set(move.id, zone);
  }
  return zone;
}
