// A realistic breed's personality for the pet stage and the strip player. The table is
// generated from the same source the native pet embeds; every trait is checked here so a
// damaged entry falls back trait by trait instead of breaking the pages.
import { PERSONALITY_TABLE, type PersonalityEntry, type PersonalityTable } from "./personality_table";

export interface Personality {
  energy: number; // pace: 0.5 to 1.6
  sleep: number; // the inclinations: 0 to 1
  play: number;
  curious: number;
  affection: number;
  groom: number;
}

const TRAITS = ["energy", "sleep", "play", "curious", "affection", "groom"] as const;
const FALLBACK: Personality = { energy: 1, sleep: 0.5, play: 0.5, curious: 0.5, affection: 0.5, groom: 0.5 };

function range(trait: (typeof TRAITS)[number]): [number, number] {
  return trait === "energy" ? [0.5, 1.6] : [0, 1];
}

export function readPersonality(entry: PersonalityEntry | undefined, fallback: Personality): Personality {
  const out = { ...fallback };
  for (const trait of TRAITS) {
    const value = entry?.[trait];
    if (typeof value === "number" && Number.isFinite(value)) {
      const [lo, hi] = range(trait);
      out[trait] = Math.min(hi, Math.max(lo, value));
    }
  }
  return out;
}

export function personalityTable(table: PersonalityTable): (breed: string) => Personality {
  const base = readPersonality(table.default, FALLBACK);
  const records = new Map<string, Personality>();
  for (const [breed, entry] of Object.entries(table.pets)) records.set(breed, readPersonality(entry, base));
  return (breed) => records.get(breed) ?? base;
}

// The breed id without the "real-" prefix; an unknown breed has the default personality.
export const personalityOf = personalityTable(PERSONALITY_TABLE);
