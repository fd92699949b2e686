// Generated from src/roam/brain/personality.json by src/roam/brain/gen_personality.py. Do not edit.

// A breed's traits as the table gives them; the reader checks and clamps them.
export interface PersonalityEntry {
  energy?: unknown;
  sleep?: unknown;
  play?: unknown;
  curious?: unknown;
  affection?: unknown;
  groom?: unknown;
}

export interface PersonalityTable {
  default: PersonalityEntry;
  pets: Record<string, PersonalityEntry>;
}

export const PERSONALITY_TABLE: PersonalityTable = {
  default: { energy: 1.0, sleep: 0.5, play: 0.5, curious: 0.5, affection: 0.5, groom: 0.5 },
  pets: {
    orange: { energy: 1.0, sleep: 0.55, play: 0.6, curious: 0.45, affection: 0.85, groom: 0.35 },
    siamese: { energy: 1.25, sleep: 0.3, play: 0.6, curious: 0.7, affection: 0.95, groom: 0.4 },
    korat: { energy: 1.0, sleep: 0.4, play: 0.45, curious: 0.85, affection: 0.65, groom: 0.55 },
    khaomanee: { energy: 1.15, sleep: 0.35, play: 0.8, curious: 0.75, affection: 0.55, groom: 0.35 },
    calico: { energy: 1.0, sleep: 0.45, play: 0.45, curious: 0.6, affection: 0.35, groom: 0.8 },
    tuxedo: { energy: 1.35, sleep: 0.3, play: 0.9, curious: 0.55, affection: 0.5, groom: 0.35 },
    black: { energy: 0.9, sleep: 0.6, play: 0.35, curious: 0.8, affection: 0.6, groom: 0.6 },
    silvertabby: { energy: 1.15, sleep: 0.4, play: 0.75, curious: 0.7, affection: 0.4, groom: 0.55 },
    british: { energy: 0.7, sleep: 0.75, play: 0.25, curious: 0.35, affection: 0.45, groom: 0.55 },
    persian: { energy: 0.5, sleep: 1.0, play: 0.15, curious: 0.2, affection: 0.55, groom: 0.8 },
    mainecoon: { energy: 1.15, sleep: 0.4, play: 0.7, curious: 0.7, affection: 0.8, groom: 0.3 },
    scottish: { energy: 0.75, sleep: 0.65, play: 0.35, curious: 0.55, affection: 0.7, groom: 0.4 },
    ragdoll: { energy: 0.6, sleep: 0.85, play: 0.3, curious: 0.25, affection: 1.0, groom: 0.45 },
    bengal: { energy: 1.5, sleep: 0.15, play: 1.0, curious: 0.9, affection: 0.35, groom: 0.25 },
    tortie: { energy: 1.05, sleep: 0.5, play: 0.5, curious: 0.5, affection: 0.25, groom: 0.75 },
    thairidgeback: { energy: 1.35, sleep: 0.3, play: 0.4, curious: 0.85, affection: 0.3, groom: 0.3 },
    bangkaew: { energy: 1.2, sleep: 0.35, play: 0.5, curious: 0.9, affection: 0.6, groom: 0.55 },
    shiba: { energy: 1.1, sleep: 0.45, play: 0.4, curious: 0.6, affection: 0.2, groom: 0.95 },
    golden: { energy: 1.25, sleep: 0.4, play: 0.8, curious: 0.45, affection: 1.0, groom: 0.2 },
    labrador: { energy: 1.4, sleep: 0.35, play: 0.95, curious: 0.65, affection: 0.8, groom: 0.15 },
    corgi: { energy: 1.3, sleep: 0.3, play: 0.7, curious: 0.75, affection: 0.65, groom: 0.25 },
    pomeranian: { energy: 1.2, sleep: 0.3, play: 0.8, curious: 0.6, affection: 0.6, groom: 0.6 },
    chihuahua: { energy: 0.9, sleep: 0.6, play: 0.35, curious: 0.8, affection: 0.85, groom: 0.3 },
    pug: { energy: 0.55, sleep: 0.9, play: 0.4, curious: 0.3, affection: 0.9, groom: 0.2 },
    frenchie: { energy: 0.75, sleep: 0.7, play: 0.6, curious: 0.35, affection: 0.7, groom: 0.15 },
    beagle: { energy: 1.3, sleep: 0.35, play: 0.55, curious: 1.0, affection: 0.55, groom: 0.2 },
    husky: { energy: 1.6, sleep: 0.15, play: 0.85, curious: 0.6, affection: 0.4, groom: 0.4 },
    poodle: { energy: 1.2, sleep: 0.35, play: 0.7, curious: 0.75, affection: 0.75, groom: 0.65 },
    dachshund: { energy: 0.9, sleep: 0.65, play: 0.45, curious: 0.85, affection: 0.55, groom: 0.2 },
    shihtzu: { energy: 0.65, sleep: 0.75, play: 0.3, curious: 0.3, affection: 0.95, groom: 0.55 },
  },
};
