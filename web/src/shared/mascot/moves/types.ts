// What a move is made of: timed key frames that shift the buddy or its body, swap its eyes,
// mouth or body frame, fade it and place small pixel props (stamps) around it.
import type { BaseTheme, EyesName, MouthName, ThemeColours } from "../art";

export type Scene = "wake" | "listen" | "hush" | "think" | "cheer" | "notice";
export type Tier = "C" | "U" | "R" | "L";
export type Energy = 1 | 2 | 3;
export type Signature = BaseTheme;

export type Anchor = "lane" | "top" | "eyes" | "cheeks" | "mouth" | "chest" | "right" | "ground" | "abs";

export type Stamp = {
  g: string;
  at: Anchor;
  dx?: number;
  dy?: number;
  /** While shown, the look's accessory of this slot is hidden. */
  wear?: "head" | "face";
  /** Shown only while the voice level step is at least this (1–8). */
  vu?: number;
};

/** Every field keeps its value from the previous key frame until a later one sets it. */
export type Frame = {
  x?: number;
  y?: number;
  bx?: number;
  /** "peek": the body sinks until only the eyes show. */
  by?: number | "peek";
  flip?: boolean;
  rot?: 0 | 90 | 180 | 270;
  eyes?: EyesName | "base";
  mouth?: MouthName | "base";
  body?: string;
  fade?: number;
  /** Replaces the stamps shown; an empty list clears them. */
  fx?: readonly Stamp[];
};

export type KeyFrame = Frame & { t: number };

export type Gate = {
  feature?: "command" | "snippet" | "terminal" | "undo";
  notice?: "oops" | "huh";
  minSilence?: number;
  loud?: true;
  minWords?: number;
};

export type Move = {
  id: string;
  /** Shown in the move book in both languages. */
  th: string;
  scenes: readonly Scene[];
  tier: Tier;
  w: number;
  energy: Energy;
  /** At this many ms the buddy is back at rest. */
  dur: number;
  /** false: too lively for calm play and reduced motion. */
  calm?: false;
  tags?: readonly string[];
  gate?: Gate;
  only?: Signature;
  tint?: string;
  keys: readonly KeyFrame[];
  /** The single frame shown when the move is played calm. */
  still: Frame;
};

export type Tint = Partial<Pick<ThemeColours, "b" | "s" | "h" | "a">>;

export type Pack = {
  id: string;
  shared: boolean;
  glyphs: Readonly<Record<string, readonly string[]>>;
  /** Body frames by base theme: whole 12 × 12 bodies. */
  frames: Partial<Record<BaseTheme, Readonly<Record<string, readonly string[]>>>>;
  tints: Readonly<Record<string, Tint>>;
  moves: readonly Move[];
};

/** A move the sprite plays: `seq` counts plays, so the same move again restarts. */
export type PlayingMove = { id: string; seq: number; calm: boolean; loop: boolean };
