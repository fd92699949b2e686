// The capsule buddy's built-in art. Every image is a list of text rows, one character per
// pixel, "." (or "_" in eyes and mouths) transparent; the other characters are colour codes
// that the style sheet colours, so one drawing serves every theme and appearance.

export type BaseTheme = "mic" | "cat" | "ghost" | "bot";
export type Point = readonly [number, number];

export const THEMES = ["classic", "mic", "cat", "ghost", "bot", "custom"] as const;
export const BASE_THEMES: readonly BaseTheme[] = ["mic", "cat", "ghost", "bot"];

export const GRID = 12;
export const STAGE_WIDTH = 17;

/** Colour codes each kind of image may use. */
export const CODES = {
  body: "obshcae123456",
  eyes: "e13",
  mouth: "ec1",
  drawing: ".obshca123456",
  accessory: "oa123456",
  move: "obshca123456zdkrt",
} as const;

export type ThemeColours = { o: string; b: string; s: string; h: string; c: string; a: string; e: string };

export const THEME_PALETTES: Record<BaseTheme | "custom", ThemeColours> = {
  mic: { o: "#382731", b: "#f58fbf", s: "#da5893", h: "#ffd6ea", c: "#e0457b", a: "#d4357f", e: "#382731" },
  cat: { o: "#3a2418", b: "#ff9a3c", s: "#d9661a", h: "#ffe7c2", c: "#ff8fa3", a: "#c75a0e", e: "#3a2418" },
  ghost: { o: "#3b2f63", b: "#ece7ff", s: "#b9a8ff", h: "#ffffff", c: "#ff9ecb", a: "#6f4cf5", e: "#3b2f63" },
  bot: { o: "#16303f", b: "#5ec8e5", s: "#183247", h: "#c9f1ff", c: "#ff5c7a", a: "#ff5c7a", e: "#5cff9d" },
  custom: { o: "#173a31", b: "#7fe0bf", s: "#3fb893", h: "#d6fff0", c: "#ff8fa3", a: "#13795a", e: "#173a31" },
};

/** The fixed colours every theme shares. */
export const FIXED_COLOURS = {
  "1": "#ffffff",
  "2": "#2b2530",
  "3": "#ff4f6d",
  "4": "#ffc53d",
  "5": "#4cc96a",
  "6": "#5bb8ff",
  r: "#ff7a2f",
  t: "#d8a871",
  z: "#8f8a95",
  d: "#6cc4ff",
  k: "#9a96a0",
} as const;

export const SLEEP_GREY = { light: "#b8b4bc", dark: "#6b6870" } as const;
export const OFF_GREY = { light: "#dcd8de", dark: "#4a4750" } as const;

/** The asleep palette; "sleep" stands for the sleep grey of the appearance. */
export const ASLEEP_COLOURS: Record<string, string> = {
  o: "#5d5862", b: "sleep", s: "#8f8a95", h: "#dcd9df", c: "sleep", a: "#8f8a95", e: "#5d5862",
  "1": "#dcd9df", "2": "#5d5862", "3": "#8f8a95", "4": "#b8b4bc", "5": "#8f8a95", "6": "#a5a1aa",
  r: "#8f8a95", t: "#b8b4bc",
};

/** The page accent by theme, light / dark; classic follows the application's accent. */
export const PAGE_ACCENT: Record<BaseTheme | "custom", readonly [string, string]> = {
  mic: ["#d4357f", "#f28cbb"],
  cat: ["#c75a0e", "#ffa24d"],
  ghost: ["#6f4cf5", "#b9a8ff"],
  bot: ["#1683a6", "#5ec8e5"],
  custom: ["#13795a", "#6fe0b8"],
};

export const BASE_SPRITES: Record<BaseTheme, readonly string[]> = {
  mic: [
    "...oooooo...", "..ohhbbbbo..", ".ohbbbbbbbo.", "obbbbbbbbbbo", "obbbbbbbbbbo", "obcbbbbbbcbo",
    "obbbbbbbbbbo", ".oaaaaaaaao.", "..oossssoo..", "....ssss....", ".....ss.....", "...ssssss...",
  ],
  cat: [
    ".o........o.", ".oo......oo.", ".oco....oco.", ".obboooobbo.", "obbbsbbsbbbo", "obbbbbbbbbbo",
    "obbbbbbbbbbo", "ocbbhhhhbbco", ".obbhhhhbbo.", "..oobbbboo..", "..obo..obo..", "..oo....oo..",
  ],
  ghost: [
    "....oooo....", "..oohhbboo..", ".ohhbbbbbbo.", ".ohbbbbbbbo.", "obbbbbbbbbbo", "obbbbbbbbbbo",
    "obcbbbbbbcbo", "obbbbbbbbbbo", "obbbbbbbbbbo", "obbsbbbbsbbo", "obo.obbo.obo", ".o...oo...o.",
  ],
  bot: [
    ".....aa.....", ".....oo.....", ".oooooooooo.", ".ohhbbbbbbo.", ".osssssssso.", "oossssssssoo",
    "oossssssssoo", ".osssssssso.", ".obbbbbbbbo.", "..oooooooo..", "...obaabo...", "...oooooo...",
  ],
};

export type Anchors = { eyes: Point; head: Point; bow: Point; ears: readonly [number, number, number] };

export const BASE_ANCHORS: Record<BaseTheme, Anchors> = {
  mic: { eyes: [2, 3], head: [6, 0], bow: [7, 0], ears: [0, 11, 3] },
  cat: { eyes: [2, 5], head: [6, 1], bow: [7, 1], ears: [0, 11, 5] },
  ghost: { eyes: [2, 4], head: [6, 0], bow: [7, 0], ears: [0, 11, 4] },
  bot: { eyes: [2, 4], head: [6, 0], bow: [7, 0], ears: [1, 10, 4] },
};

/** The mouth sits this far from the eyes. */
export const MOUTH_OFFSET: Point = [2, 2];

export const EYES = {
  open: ["_e____e_", "_e____e_"],
  wide: ["ee____ee", "ee____ee"],
  closed: ["________", "ee____ee"],
  happy: ["_e____e_", "e_e__e_e"],
  up: ["_e____e_", "________"],
  wink: ["_e______", "_e____ee"],
  sleepy: ["ee____ee", "_e____e_"],
  left: ["e____e__", "e____e__"],
  right: ["__e____e", "__e____e"],
  down: ["________", "_e____e_"],
  shine: ["e1____e1", "ee____ee"],
  love: ["3_3__3_3", "_3____3_"],
  determined: ["e______e", "_e____e_"],
  worried: ["_e____e_", "e______e"],
  flat: ["________", "_ee__ee_"],
  off: ["________", "________"],
} as const satisfies Record<string, readonly string[]>;
export type EyesName = keyof typeof EYES;

export const MOUTHS = {
  none: ["____", "____"],
  closed: ["_ee_", "____"],
  open: ["_ee_", "_ee_"],
  wide: ["eeee", "_ee_"],
  smile: ["e__e", "_ee_"],
  pout: ["____", "_e__"],
  tongue: ["_ee_", "_c__"],
  flat: ["eeee", "____"],
} as const satisfies Record<string, readonly string[]>;
export type MouthName = keyof typeof MOUTHS;

export type EffectArt = { at: Point; rows: readonly string[] };

/** Effects beside the body on the 17 × 12 stage. The dots are drawn one pixel each. */
export const EFFECTS = {
  z: { at: [13, 2], rows: ["zzzz", "..z.", ".z..", "zzzz"] },
  bang: { at: [13, 0], rows: ["a", "a", "a", ".", "a"] },
  dots: { at: [12, 2], rows: ["a.a.a"] },
  spark: { at: [13, 0], rows: [".a.", "aaa", ".a."] },
  sweat: { at: [13, 1], rows: [".d", "dd", "dd"] },
  lock: { at: [12, 4], rows: [".kk.", "k..k", "kkkk", "kaak", "kkkk"] },
  huh: { at: [13, 0], rows: ["aaa", "..a", ".aa", "...", ".a."] },
  hourglass: { at: [13, 1], rows: ["kkk", "kak", ".k.", "kak", "kkk"] },
} as const satisfies Record<string, EffectArt>;
export type EffectName = keyof typeof EFFECTS;

/** The thinking dots' three pixels, and the sparkle that replaces the third while polishing. */
export const THINKING_DOTS: readonly Point[] = [[12, 2], [14, 2], [16, 2]];
export const POLISH_SPARK: EffectArt = { at: [14, 1], rows: [".a.", "aaa", ".a."] };

export type Pose = { eyes: EyesName; mouth: MouthName; effect: EffectName | "none"; asleep?: true; blink?: true };

export const POSES = {
  sleep: { eyes: "closed", mouth: "closed", effect: "z", asleep: true },
  wake: { eyes: "wide", mouth: "open", effect: "bang" },
  talk: { eyes: "open", mouth: "closed", effect: "none", blink: true },
  think: { eyes: "up", mouth: "closed", effect: "dots" },
  yay: { eyes: "happy", mouth: "smile", effect: "spark" },
  secure: { eyes: "closed", mouth: "closed", effect: "lock" },
  wink: { eyes: "wink", mouth: "smile", effect: "none" },
  oops: { eyes: "open", mouth: "closed", effect: "sweat", blink: true },
  huh: { eyes: "open", mouth: "none", effect: "huh", blink: true },
  sleepy: { eyes: "sleepy", mouth: "closed", effect: "hourglass" },
  neutral: { eyes: "open", mouth: "closed", effect: "none", blink: true },
} as const satisfies Record<string, Pose>;
export type PoseName = keyof typeof POSES;

export type PaletteColour = { o: string; b: string; s: string; h: string; l: string; d: string };

export const COLOUR_PALETTE = {
  pink: { o: "#3a2431", b: "#f58fbf", s: "#da5893", h: "#ffd6ea", l: "#c8327a", d: "#f28cbb" },
  orange: { o: "#3a2418", b: "#ff9a3c", s: "#d9661a", h: "#ffe7c2", l: "#b4510c", d: "#ffa24d" },
  yellow: { o: "#3d3012", b: "#ffd84a", s: "#e0a91f", h: "#fff4b8", l: "#8a6500", d: "#ffd84a" },
  mint: { o: "#173a31", b: "#7fe0bf", s: "#3fb893", h: "#d6fff0", l: "#13795a", d: "#6fe0b8" },
  sky: { o: "#16303f", b: "#7cc8ff", s: "#3d93d6", h: "#d9efff", l: "#1a6db0", d: "#7cc8ff" },
  purple: { o: "#33255a", b: "#c3a6ff", s: "#8f6ae6", h: "#efe6ff", l: "#6f4cf5", d: "#b9a8ff" },
  cream: { o: "#4a3b2a", b: "#fff1d6", s: "#e8cfa3", h: "#ffffff", l: "#8a6a3a", d: "#e8cfa3" },
  grey: { o: "#2f2f36", b: "#c9c9d1", s: "#9898a3", h: "#f1f1f5", l: "#5f5f6b", d: "#b5b5c0" },
  choc: { o: "#2a1810", b: "#b07650", s: "#7e4c2e", h: "#d9a882", l: "#7a4a2c", d: "#d29a72" },
  berry: { o: "#3d1420", b: "#ff5c7a", s: "#d63355", h: "#ffc2cd", l: "#c8203f", d: "#ff8197" },
  lime: { o: "#263510", b: "#b8f04a", s: "#84c21f", h: "#ecffc2", l: "#4d7800", d: "#b8f04a" },
  navy: { o: "#0f1a33", b: "#5b7bc4", s: "#3a5694", h: "#a9bff0", l: "#2f4c8f", d: "#8fa9e0" },
} as const satisfies Record<string, PaletteColour>;
export type ColourId = keyof typeof COLOUR_PALETTE;
export const COLOUR_IDS = Object.keys(COLOUR_PALETTE) as ColourId[];

/** Body / accent colours a drawing starts from when it begins as a base. */
export const BASE_DEFAULT_COLOURS: Record<BaseTheme, readonly [ColourId, ColourId]> = {
  mic: ["pink", "pink"],
  cat: ["orange", "orange"],
  ghost: ["purple", "purple"],
  bot: ["sky", "berry"],
};

export type Slot = "face" | "ears" | "head" | "side";
/** Later slots cover earlier ones. */
export const SLOT_ORDER: readonly Slot[] = ["face", "ears", "head", "side"];

export const ACCESSORIES = {
  hat: { slot: "head", rows: ["..aaaa..", ".aaaaaa.", "11111111"] },
  crown: { slot: "head", rows: ["4.44.4", "444444", "434434"] },
  bow: { slot: "side", rows: ["33.33", "33333", "33.33"] },
  glasses: { slot: "face", rows: ["2222..2222", "2...22...2"] },
  headphones: { slot: "ears", rows: [] },
} as const satisfies Record<string, { slot: Slot; rows: readonly string[] }>;
export type AccessoryId = keyof typeof ACCESSORIES;
export const ACCESSORY_IDS = Object.keys(ACCESSORIES) as AccessoryId[];

export type PipShape = "dot" | "heart" | "fish" | "star" | "chip";

export const THEME_EMOJI: Record<(typeof THEMES)[number], { emoji: readonly string[]; pip: PipShape }> = {
  classic: { emoji: ["⚪", "🔴", "⏳"], pip: "dot" },
  mic: { emoji: ["😴", "🎤", "🤔", "🎉"], pip: "heart" },
  cat: { emoji: ["💤", "😺", "🧶", "🐟"], pip: "fish" },
  ghost: { emoji: ["🌙", "👻", "🔮", "✨"], pip: "star" },
  bot: { emoji: ["🔋", "🤖", "⚙️", "✅"], pip: "chip" },
  custom: { emoji: ["😴", "✏️", "🤔", "🎉"], pip: "heart" },
};

export const PIP_SHAPES: Record<Exclude<PipShape, "dot">, readonly string[]> = {
  heart: ["xx.xx", "xxxxx", ".xxx.", "..x.."],
  fish: [".xx.x", "xxxxx", "xxxxx", ".xx.x"],
  star: ["..x..", "xxxxx", ".xxx.", ".x.x."],
  chip: [".xxx.", "xxxxx", "xxxxx", ".xxx."],
};
export const PIP_DOT_RADIUS = 1.7;
