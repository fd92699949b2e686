import { describe, expect, it } from "vitest";
import { personalityOf, personalityTable } from "./personality";

describe("breed personality", () => {
  it("gives each breed its own traits and unknown breeds the default", () => {
    expect(personalityOf("persian")).toEqual({
      energy: 0.5, sleep: 1, play: 0.15, curious: 0.2, affection: 0.55, groom: 0.8,
    });
    expect(personalityOf("husky").energy).toBe(1.6);
    expect(personalityOf("dragon")).toEqual({
      energy: 1, sleep: 0.5, play: 0.5, curious: 0.5, affection: 0.5, groom: 0.5,
    });
  });

  it("clamps each trait and falls back trait by trait", () => {
    const of = personalityTable({
      default: { energy: 1.2, sleep: "lots", play: 0.4 },
      pets: {
        fast: { energy: 2.4, sleep: -1, play: Number.NaN, curious: 1.5, affection: null, groom: 0.3 },
      },
    });
    expect(of("fast")).toEqual({ energy: 1.6, sleep: 0, play: 0.4, curious: 1, affection: 0.5, groom: 0.3 });
    expect(of("other")).toEqual({ energy: 1.2, sleep: 0.5, play: 0.4, curious: 0.5, affection: 0.5, groom: 0.5 });
  });
});
