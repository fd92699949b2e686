import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import {
  BREEDS,
  breedOfCharacter,
  capsuleBreed,
  chibiFiles,
  chibiStill,
  idleMoveFiles,
  idleMoves,
  manifestMoves,
  parseExtrasIndex,
  photoStrip,
  pickIdleMove,
  shippedChibiStrip,
  STRIP_POSES,
  STRIP_URL,
  stripTiming,
  traitOfMove,
  weightedIndex,
  type IdleMove,
} from "./sprites";

const REAL = resolve(import.meta.dirname, "../../../assets/real");
const FRAMES = { sit: 16, sleep: 12, look: 8, walk: 8, play: 8 };

/** Width, height and alpha flag of an extended WebP, or the reason it is not one. */
function webpHeader(path: string): { width: number; height: number; alpha: boolean } | string {
  const data = readFileSync(path);
  if (data.toString("latin1", 0, 4) !== "RIFF" || data.toString("latin1", 8, 12) !== "WEBP") return "not a WebP";
  if (data.toString("latin1", 12, 16) !== "VP8X") return "not the extended format";
  return { width: data.readUIntLE(24, 3) + 1, height: data.readUIntLE(27, 3) + 1, alpha: (data[20] & 0x10) !== 0 };
}

describe("the shipped sprite set", () => {
  it("holds 150 photo strips, 10 chibi strips and 30 stills of the exact geometry", () => {
    const strips = readdirSync(REAL).filter((name) => name.endsWith(".webp"));
    const stills = readdirSync(resolve(REAL, "chibi"));
    expect(strips.filter((name) => !name.includes("~"))).toHaveLength(150);
    expect(strips.filter((name) => name.endsWith("~chibi.webp")).sort()).toEqual(
      ["golden", "orange"].flatMap((b) => STRIP_POSES.map((p) => `${b}-${p}~chibi.webp`)).sort(),
    );
    expect(stills.sort()).toEqual(BREEDS.map((b) => `${b}.webp`).sort());
    for (const name of strips) {
      const pose = /-(\w+)(~chibi)?\.webp$/.exec(name)![1] as keyof typeof FRAMES;
      expect(webpHeader(resolve(REAL, name)), name).toEqual({ width: 384 * FRAMES[pose], height: 384, alpha: true });
    }
    const widths = stills.map((name) => {
      const header = webpHeader(resolve(REAL, "chibi", name));
      if (typeof header === "string") throw new Error(`${name}: ${header}`);
      expect(header.height, name).toBe(120);
      expect(header.alpha, name).toBe(true);
      return header.width;
    });
    expect(Math.min(...widths)).toBeGreaterThanOrEqual(73);
    expect(Math.max(...widths)).toBeLessThanOrEqual(120);
    expect(widths).toContain(117);
  });

  it("gives every breed a served address for each strip and still", () => {
    for (const breed of BREEDS) {
      for (const pose of STRIP_POSES) expect(photoStrip(breed, pose), `${breed} ${pose}`).toMatch(/\.webp$/);
      expect(chibiStill(breed)).toMatch(/\.webp$/);
    }
    expect(shippedChibiStrip("golden", "walk")).toMatch(/\.webp$/);
    expect(shippedChibiStrip("husky", "walk")).toBeUndefined();
  });
});

describe("breeds and characters", () => {
  it.each([
    ["real-golden", "golden"],
    ["real-orange", "orange"],
    ["real-Golden", undefined],
    ["real-dragon", undefined],
    ["real-", undefined],
    ["golden", undefined],
    ["real-golden ", undefined],
    [5, undefined],
  ])("%j has the breed %j", (character, breed) => {
    expect(breedOfCharacter(character)).toBe(breed);
  });

  it("takes the capsule's breed only while the pet is the buddy", () => {
    expect(capsuleBreed({ character: "real-shiba", buddy: true })).toBe("shiba");
    expect(capsuleBreed({ character: "real-shiba" })).toBe("shiba");
    expect(capsuleBreed({ character: "real-shiba", buddy: false })).toBeUndefined();
    expect(capsuleBreed({ character: "cat1", buddy: true })).toBeUndefined();
  });
});

describe("timing and idle moves", () => {
  it.each([
    ["sit", false, 16, 250],
    ["sleep", false, 12, 300],
    ["look", false, 8, 200],
    ["walk", false, 8, 110],
    ["walk", true, 8, 84],
    ["play", true, 8, 100],
  ] as const)("%s (chibi %s) runs %i frames of %i ms", (pose, chibi, frames, ms) => {
    expect(stripTiming("orange", pose, chibi)).toEqual({ frames, ms });
  });

  it("lists 52 sit moves, 51 for the breeds without perking ears, none for other poses", () => {
    expect(manifestMoves("golden", "sit")).toHaveLength(52);
    expect(manifestMoves("golden", "sit").slice(0, 3)).toEqual(["yawn", "stretch", "lickpaw"]);
    for (const breed of ["beagle", "poodle", "dachshund"]) {
      expect(manifestMoves(breed, "sit")).toHaveLength(51);
      expect(manifestMoves(breed, "sit")).not.toContain("earsperk");
    }
    expect(manifestMoves("golden", "look")).toEqual([]);
  });

  it("adds the index's moves after the manifest and names the files of the extras store", () => {
    const index = parseExtrasIndex(
      JSON.stringify({ golden: { sit: ["yawn", "zoomies", "Bad", "a-b", 3], chibi: ["wave"] }, dragon: { sit: ["fly"] } }),
    );
    expect(index).toEqual({ golden: { sit: ["yawn", "zoomies"], chibi: ["wave"] } });
    const sit = idleMoves("golden", "sit", false, index);
    expect(sit).toHaveLength(53);
    expect(sit[52]).toEqual({ name: "zoomies", file: "golden-sit~zoomies.webp", frames: 8, ms: 180 });
    expect(idleMoves("golden", "sit", true, index)).toEqual([{ name: "wave~chibi", file: "golden-sit~wave~chibi.webp", frames: 8, ms: 120 }]);
    expect(idleMoves("golden", "walk", false, index)).toEqual([]);
    expect(idleMoves("golden", "look", true, index)).toEqual([]);
    expect(chibiFiles("golden", index)).toEqual([
      "golden-sit~chibi.webp",
      "golden-look~chibi.webp",
      "golden-walk~chibi.webp",
      "golden-sleep~chibi.webp",
      "golden-play~chibi.webp",
      "golden-sit~wave~chibi.webp",
    ]);
    expect(idleMoveFiles("golden", index)[0]).toBe("golden-sit~yawn.webp");
    expect(idleMoveFiles("golden", index)).toHaveLength(53);
    expect(parseExtrasIndex("not json")).toEqual({});
  });

  it.each([
    ["yawn", "sleep"],
    ["wave~chibi", undefined],
    ["pounce~chibi", "play"],
    ["headbutt", undefined],
    ["earsperk", "curious"],
  ])("%s expresses %s", (name, trait) => {
    expect(traitOfMove(name)).toBe(trait);
  });
});

describe("picking", () => {
  const move = (name: string): IdleMove => ({ name, file: `${name}.webp`, frames: 8, ms: 180 });
  const even = { sleep: 0.5, play: 0.5, curious: 0.5, affection: 0.5, groom: 0.5 };

  it.each([
    { name: "empty", weights: [], r: 0.5, index: -1 },
    { name: "all zero takes the first", weights: [0, 0], r: 0.9, index: 0 },
    { name: "negative and NaN count as 0", weights: [-1, Number.NaN, 2], r: 0.1, index: 2 },
    { name: "walks the list", weights: [1, 1, 2], r: 0.49, index: 1 },
    { name: "r of 1 is clamped", weights: [1, 1], r: 1, index: 1 },
    { name: "r not finite counts as 0", weights: [1, 1], r: Number.NaN, index: 0 },
  ])("$name", ({ weights, r, index }) => {
    expect(weightedIndex(weights, r)).toBe(index);
  });

  it("avoids the last two picks, then the newest only", () => {
    const yawn = move("yawn");
    const stretch = move("stretch");
    expect(pickIdleMove([yawn, stretch], ["yawn", "stretch"], even, 0.99)).toBe(yawn);
    expect(pickIdleMove([yawn, stretch, move("sniff")], ["yawn", "stretch"], even, 0)?.name).toBe("sniff");
    expect(pickIdleMove([yawn], ["yawn"], even, 0)).toBe(yawn);
    expect(pickIdleMove([], [], even, 0)).toBeUndefined();
  });

  it("weighs moves by the breed's trait", () => {
    // A sleepy breed: yawn weighs 0.1 + 1 = 1.1, pounce 0.1 + 0 = 0.1.
    const sleepy = { ...even, sleep: 1, play: 0 };
    const moves = [move("pounce"), move("yawn")];
    expect(pickIdleMove(moves, [], sleepy, 0.05)?.name).toBe("pounce");
    expect(pickIdleMove(moves, [], sleepy, 0.1)?.name).toBe("yawn");
  });

  it.each([
    ["data:image/webp;base64,UklGRg==", true],
    ['data:image/webp;base64,UklG");background:url(x', false],
    ["data:image/png;base64,iVBO", false],
    ["https://example.com/a.webp", false],
  ])("%s is a strip address: %s", (url, ok) => {
    expect(STRIP_URL.test(url)).toBe(ok);
  });
});
