// The realistic pets' sprite set: the breeds, the shipped strips and stills, the timing of
// every strip, the idle moves that can be downloaded, and the extras store's file names.
// The images themselves are drawn by scripts/gen_pet_sprites.py.

export const CAT_BREEDS = [
  "orange", "siamese", "korat", "khaomanee", "calico", "tuxedo", "black", "silvertabby",
  "british", "persian", "mainecoon", "scottish", "ragdoll", "bengal", "tortie",
] as const;
export const DOG_BREEDS = [
  "thairidgeback", "bangkaew", "shiba", "golden", "labrador", "corgi", "pomeranian", "chihuahua",
  "pug", "frenchie", "beagle", "husky", "poodle", "dachshund", "shihtzu",
] as const;
export const BREEDS: readonly string[] = [...CAT_BREEDS, ...DOG_BREEDS];
export const DEFAULT_BREED = { cat: "orange", dog: "golden" } as const;

/** Size steps of a realistic pet (the `size` setting 0 to 4); the Buddy page shares it. */
export const SIZE_STEPS = 5;

export const STRIP_POSES = ["sit", "look", "walk", "sleep", "play"] as const;
export type StripPose = (typeof STRIP_POSES)[number];

export function isStripPose(pose: string): pose is StripPose {
  return (STRIP_POSES as readonly string[]).includes(pose);
}

export function breedOfCharacter(character: unknown): string | undefined {
  if (typeof character !== "string") return undefined;
  const match = /^real-([a-z]+)$/.exec(character);
  return match && BREEDS.includes(match[1]) ? match[1] : undefined;
}

export function characterOfBreed(breed: string): string {
  return `real-${breed}`;
}

/** The breed that stands in for the mascot in the capsule, from the pet's settings. */
export function capsuleBreed(settings: { character?: unknown; buddy?: unknown } | null | undefined): string | undefined {
  if (!settings || settings.buddy === false) return undefined;
  return breedOfCharacter(settings.character);
}

export interface Timing {
  frames: number;
  ms: number;
}

const PHOTO_TIMING: Record<StripPose, Timing> = {
  walk: { frames: 8, ms: 110 },
  sit: { frames: 16, ms: 250 },
  look: { frames: 8, ms: 200 },
  sleep: { frames: 12, ms: 300 },
  play: { frames: 8, ms: 100 },
};
// For a breed without photo strips; every shipped breed has them.
const FALLBACK_TIMING: Record<StripPose, Timing> = {
  walk: { frames: 12, ms: 90 },
  sit: { frames: 16, ms: 280 },
  look: { frames: 8, ms: 120 },
  sleep: { frames: 12, ms: 300 },
  play: { frames: 8, ms: 100 },
};
const CHIBI_WALK_MS = 84;

// Vite hands out each shipped file's served address (with its content hash).
const SHIPPED = import.meta.glob<string>("../../../assets/real/*.webp", { eager: true, query: "?url", import: "default" });
const STILLS = import.meta.glob<string>("../../../assets/real/chibi/*.webp", { eager: true, query: "?url", import: "default" });

function shipped(name: string): string | undefined {
  return SHIPPED[`../../../assets/real/${name}`];
}

export function photoStrip(breed: string, pose: StripPose): string | undefined {
  return shipped(`${breed}-${pose}.webp`);
}

/** The chibi strips that ship with the app (golden and orange). */
export function shippedChibiStrip(breed: string, pose: StripPose): string | undefined {
  return shipped(`${breed}-${pose}~chibi.webp`);
}

export function chibiStill(breed: string): string | undefined {
  return STILLS[`../../../assets/real/chibi/${breed}.webp`];
}

export function stripTiming(breed: string, pose: StripPose, chibi: boolean): Timing {
  if (photoStrip(breed, pose) === undefined) return FALLBACK_TIMING[pose];
  if (chibi && pose === "walk") return { frames: PHOTO_TIMING.walk.frames, ms: CHIBI_WALK_MS };
  return PHOTO_TIMING[pose];
}

/** The sit idle moves every breed can download, in order. */
const SIT_MOVES = [
  "yawn", "stretch", "lickpaw", "washface", "scratch", "shake", "sneeze", "blep", "wink", "slowblink",
  "squint", "tiltleft", "tiltright", "lookup", "lookdown", "lookleft", "lookright", "earsback", "earsperk",
  "surprised", "pawwave", "highfive", "beg", "standup", "liedown", "loaf", "chinrest", "rollover",
  "bellyup", "sniff", "lickslips", "chew", "doze", "wakeup", "startle", "pounce", "playbow", "spin",
  "tailwag", "headbutt", "nuzzle", "proud", "shy", "peek", "sad", "excited", "hiccup", "pant", "smile",
  "kiss", "lickscreen", "pawplay",
] as const;
// Breeds whose ears cannot perk up.
const NO_EARSPERK = new Set(["beagle", "poodle", "dachshund"]);

/** The manifest's idle moves of a breed's pose: only "sit" has any. */
export function manifestMoves(breed: string, pose: StripPose): string[] {
  if (pose !== "sit") return [];
  return NO_EARSPERK.has(breed) ? SIT_MOVES.filter((m) => m !== "earsperk") : [...SIT_MOVES];
}

export type Trait = "sleep" | "play" | "curious" | "affection" | "groom";

const TRAIT_MOVES: Record<Trait, readonly string[]> = {
  sleep: ["doze", "yawn", "liedown", "loaf", "stretch", "squint", "chinrest", "wakeup"],
  play: ["playbow", "pounce", "spin", "rollover", "bellyup", "standup", "tailwag", "pawplay"],
  curious: ["sniff", "lookleft", "lookright", "lookup", "lookdown", "tiltleft", "tiltright", "earsperk", "startle", "surprised"],
  affection: ["beg", "highfive", "pawwave", "slowblink", "wink", "blep", "lickscreen"],
  groom: ["lickpaw", "washface", "scratch", "shake", "lickslips", "sneeze", "chew"],
};

/** The trait an idle move expresses; the part of its name before "~" is looked up. */
export function traitOfMove(name: string): Trait | undefined {
  const base = name.split("~")[0];
  return (Object.keys(TRAIT_MOVES) as Trait[]).find((trait) => TRAIT_MOVES[trait].includes(base));
}

/** The downloadable extras of one breed, as the web service's index lists them. */
export interface BreedExtras {
  sit: string[];
  chibi: string[];
}
export type ExtrasIndex = Record<string, BreedExtras>;

const MOVE_NAME = /^[a-z]+$/;

function names(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string" && MOVE_NAME.test(v)) : [];
}

/** Reads the index text; anything that is not a breed with lists of plain names is ignored. */
export function parseExtrasIndex(text: string): ExtrasIndex {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return {};
  }
  const index: ExtrasIndex = {};
  if (typeof value !== "object" || value === null || Array.isArray(value)) return index;
  for (const [breed, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!BREEDS.includes(breed) || typeof entry !== "object" || entry === null) continue;
    const lists = entry as Record<string, unknown>;
    index[breed] = { sit: names(lists.sit), chibi: names(lists.chibi) };
  }
  return index;
}

export interface IdleMove extends Timing {
  name: string;
  file: string;
}

/** The idle moves a breed may play in a pose and look. */
export function idleMoves(breed: string, pose: StripPose, chibi: boolean, index: ExtrasIndex): IdleMove[] {
  if (pose === "walk" || (chibi && pose !== "sit")) return [];
  const extras = Object.hasOwn(index, breed) ? index[breed] : { sit: [], chibi: [] };
  if (chibi) {
    return extras.chibi.map((m) => ({ name: `${m}~chibi`, file: `${breed}-sit~${m}~chibi.webp`, frames: 8, ms: 120 }));
  }
  const manifest = manifestMoves(breed, pose);
  const more = pose === "sit" ? extras.sit.filter((m) => !manifest.includes(m)) : [];
  return [...manifest, ...more].map((m) => ({ name: m, file: `${breed}-${pose}~${m}.webp`, frames: 8, ms: 180 }));
}

/** The extras store's chibi files of a breed: the five poses, then the index's chibi moves. */
export function chibiFiles(breed: string, index: ExtrasIndex): string[] {
  const poses = STRIP_POSES.map((pose) => `${breed}-${pose}~chibi.webp`);
  return [...poses, ...idleMoves(breed, "sit", true, index).map((m) => m.file)];
}

/** The extras store's idle-move files of a breed. */
export function idleMoveFiles(breed: string, index: ExtrasIndex): string[] {
  return (["sit", "look", "sleep", "play"] as const).flatMap((pose) => idleMoves(breed, pose, false, index).map((m) => m.file));
}

/** A downloaded strip reaches the page only as a base64 WebP data address. */
export const STRIP_URL = /^data:image\/webp;base64,[A-Za-z0-9+/=]+$/;

/**
 * Weighted random choice: weights below 0 or not numbers count as 0; all-zero weights take
 * the first entry; -1 for an empty list.
 */
export function weightedIndex(weights: readonly number[], random: number): number {
  if (weights.length === 0) return -1;
  const clean = weights.map((w) => (typeof w === "number" && w > 0 && Number.isFinite(w) ? w : 0));
  const total = clean.reduce((sum, w) => sum + w, 0);
  if (total <= 0) return 0;
  const r = Number.isFinite(random) ? Math.min(0.999999, Math.max(0, random)) : 0;
  let left = r * total;
  for (let i = 0; i < clean.length; i++) {
    left -= clean[i];
    if (left < 0) return i;
  }
  return clean.length - 1;
}

/**
 * Picks the next idle move: never one of the last two picks when another is left, moves
 * weighted by how strongly the breed shows the move's trait.
 */
export function pickIdleMove(
  candidates: readonly IdleMove[],
  recent: readonly string[],
  traits: Record<Trait, number>,
  random: number,
): IdleMove | undefined {
  const newest = recent[recent.length - 1];
  let pool = candidates.filter((m) => !recent.includes(m.name));
  if (pool.length === 0) pool = candidates.filter((m) => m.name !== newest);
  if (pool.length === 0) pool = [...candidates];
  const weights = pool.map((m) => {
    const trait = traitOfMove(m.name);
    const t = trait === undefined ? 0.5 : traits[trait];
    return 0.1 + t * t;
  });
  const i = weightedIndex(weights, random);
  return i < 0 ? undefined : pool[i];
}
