import { describe, expect, it } from "vitest";
import type { MascotStyle } from "../ipc/types";
import { BASE_ANCHORS, COLOUR_IDS, type MouthName } from "./art";
import { DEFAULT_LOOK, displayName, randomLook, resolvedTheme, sanitizeLook, spriteModel, toggleAccessory } from "./look";
import { graphemeCount, sanitizeName } from "./name";
import { accessoryLayers, accessoryPreview, glyphPaths, mouthPaths } from "./paths";
import { cellSize, hopFromLevel, levelStep, livePips, nextLevelStep, talkingMouth } from "./voice";

const DOTS = Array.from({ length: 12 }, () => "............");
const ONE_PIXEL = DOTS.map((row, y) => (y === 6 ? "......b....." : row));

describe("name sanitiser", () => {
  const rows: [string, string, boolean, string][] = [
    ["nine Thai letters keep eight clusters", "กขคฆงจฉชซ", true, "กขคฆงจฉช"],
    ["a lone zero-width joiner is no name", "\u200d", true, ""],
    ["spaces around are trimmed", "  Bun  ", true, "Bun"],
    ["without trim only the leading space goes", "  Bun  ", false, "Bun "],
    ["runs of white space become one space", "Bun\t\n bun", true, "Bun bun"],
    ["direction marks and controls are removed", "B\u202eu\u200bn\u0007", true, "Bun"],
    ["Thai clusters with marks count once", "น้ำใจดีมากๆ", true, "น้ำใจดีมากๆ"],
    ["a cluster passing 32 code points stops the taking", "a" + "\u0301".repeat(31) + "b", true, "a" + "\u0301".repeat(31)],
    ["white space and variation selectors only is no name", " \ufe0f\u200c ", true, ""],
  ];
  it.each(rows)("%s", (_, input, trim, expected) => expect(sanitizeName(input, trim)).toBe(expected));

  it("counts clusters the way it takes them", () => {
    expect(graphemeCount("น้ำใจ")).toBe(3);
    expect(graphemeCount("👩‍🚀ab")).toBe(3);
  });
});

describe("look sanitiser", () => {
  const rows: [string, Partial<MascotStyle>, Partial<MascotStyle>][] = [
    ["keeps a lower-case colour id", { body: "navy", accent: "mint" }, { body: "navy", accent: "mint" }],
    ["drops a capital or a stray mark", { body: "Navy", accent: "navy!" }, { body: "", accent: "" }],
    ["drops an id longer than sixteen", { body: "a".repeat(17) }, { body: "" }],
    [
      "keeps eight accessories, no duplicates and no bad ids",
      { accessories: ["hat", "hat", "Bow", "a", "b", "c", "d", "e", "f", "g", "h"] },
      { accessories: ["hat", "a", "b", "c", "d", "e", "f", "g"] },
    ],
    ["clamps a face out of bounds", { face: [0, 11] }, { face: [1, 8] }],
    ["rounds a face before clamping", { face: [3.6, 2] }, { face: [3, 2] }],
    ["fills a missing face", { face: [] as unknown as [number, number] }, { face: [2, 4] }],
    ["drops a drawing of the wrong size", { pixels: DOTS.slice(1) }, { pixels: [] }],
    ["drops a drawing with an eye code", { pixels: DOTS.map((r, y) => (y ? r : "e...........")) }, { pixels: [] }],
    ["keeps a valid drawing", { pixels: ONE_PIXEL }, { pixels: ONE_PIXEL }],
    ["sanitises the name", { name: "  Bun  " }, { name: "Bun" }],
  ];
  it.each(rows)("%s", (_, input, expected) => {
    expect(sanitizeLook({ ...DEFAULT_LOOK, ...input })).toEqual({ ...DEFAULT_LOOK, ...expected });
  });

  it("never fails on a record of the wrong shape", () => {
    expect(sanitizeLook({ body: 3, accessories: "hat", name: null } as unknown as MascotStyle)).toEqual(DEFAULT_LOOK);
  });
});

describe("themes and the sprite model", () => {
  it("draws the mic for a custom theme whose drawing is empty", () => {
    const look = { ...DEFAULT_LOOK, pixels: DOTS };
    expect(resolvedTheme("custom", look)).toBe("mic");
    expect(spriteModel("custom", look).kind).toBe("mic");
  });

  it("draws a one-pixel drawing with the eyes at the clamped face", () => {
    const model = spriteModel("custom", { pixels: ONE_PIXEL, face: [9, -1] });
    expect(model.kind).toBe("custom");
    expect(model.anchors).toEqual({ eyes: [3, 0], head: [7, -3], bow: [2, -3], ears: [6, 6, 0] });
  });

  it("draws the mic for classic and unknown themes", () => {
    expect(spriteModel("classic", DEFAULT_LOOK).kind).toBe("mic");
    expect(spriteModel("dragon", DEFAULT_LOOK).kind).toBe("mic");
  });

  const names: [string, string, Partial<MascotStyle>, string][] = [
    ["the look's own name", "cat", { name: " Bun " }, "Bun"],
    ["classic", "classic", {}, "settings.mascot.genericName"],
    ["a drawing", "custom", { pixels: ONE_PIXEL }, "settings.mascot.customName"],
    ["custom without a drawing", "custom", {}, "settings.mascot.options.mic"],
    ["a base theme", "ghost", {}, "settings.mascot.options.ghost"],
  ];
  it.each(names)("names %s", (_, theme, look, expected) => {
    expect(displayName(theme, { ...DEFAULT_LOOK, ...look }, (key) => key)).toBe(expected);
  });
});

describe("accessories", () => {
  const rows: [string, string[], string, string[]][] = [
    ["wearing the crown takes the hat off", ["hat"], "crown", ["crown"]],
    ["toggling a worn one removes it", ["hat", "bow"], "hat", ["bow"]],
    ["other slots stay", ["glasses"], "bow", ["glasses", "bow"]],
    ["an unknown id changes nothing", ["hat"], "cape", ["hat"]],
  ];
  it.each(rows)("%s", (_, worn, id, expected) => expect(toggleAccessory(worn, id)).toEqual(expected));

  it("layers the worn slots face, ears, head, side and crops them to the grid", () => {
    const layers = accessoryLayers(["bow", "hat", "cape", "glasses", "headphones"], BASE_ANCHORS.mic);
    expect(layers.map((layer) => layer.slot)).toEqual(["face", "ears", "head", "side"]);
    const [, ears] = layers;
    // On the mic the band runs over row 0 from x 1 to 10, the cups down the sides.
    expect(ears.paths).toEqual([
      ["a", "M1 0h1v1h-1zM2 0h1v1h-1zM3 0h1v1h-1zM4 0h1v1h-1zM5 0h1v1h-1zM6 0h1v1h-1zM7 0h1v1h-1zM8 0h1v1h-1zM9 0h1v1h-1zM10 0h1v1h-1zM1 1h1v1h-1zM10 1h1v1h-1z"],
      ["3", "M0 2h1v1h-1zM1 2h1v1h-1zM10 2h1v1h-1zM11 2h1v1h-1zM0 3h1v1h-1zM1 3h1v1h-1zM10 3h1v1h-1zM11 3h1v1h-1zM0 4h1v1h-1zM1 4h1v1h-1zM10 4h1v1h-1zM11 4h1v1h-1z"],
    ]);
  });

  it("previews an accessory cropped with a ring of touching cells", () => {
    const preview = accessoryPreview("bow", BASE_ANCHORS.mic);
    expect(preview?.box).toEqual([6, -1, 7, 5]);
    expect(preview?.outline.match(/M/g)?.length).toBe(16);
    expect(accessoryPreview("cape", BASE_ANCHORS.mic)).toBeNull();
  });
});

describe("paths", () => {
  it("joins one square per pixel into a path per code", () => {
    expect(glyphPaths(["ob.", ".bx"], [1, 2], "ob")).toEqual([
      ["o", "M1 2h1v1h-1z"],
      ["b", "M2 2h1v1h-1zM2 3h1v1h-1z"],
    ]);
  });

  it("drops face pixels that fall off the grid", () => {
    expect(mouthPaths("wide", [9, 9])).toEqual([["e", "M11 11h1v1h-1z"]]);
  });
});

describe("random look", () => {
  const sequence = (values: number[]) => () => values.shift() ?? 0;
  it("draws base, body, accent and accessories in order, skipping a taken slot", () => {
    // base 0.99 → bot; body 0 → pink; accent 0.5 → cream; two accessories: hat, then crown is
    // skipped (its slot is taken, though the draw is used up), then bow.
    const { theme, look } = randomLook(DEFAULT_LOOK, sequence([0.99, 0, 0.5, 0.7, 0, 0, 0.2]));
    expect(theme).toBe("bot");
    expect(look).toEqual({ ...DEFAULT_LOOK, body: "pink", accent: COLOUR_IDS[6], accessories: ["hat", "bow"] });
  });

  it("can pick the drawing and keeps what the caller fixes", () => {
    const mine = { ...DEFAULT_LOOK, name: "Bun", pixels: ONE_PIXEL, accent: "navy", accessories: ["bow"] };
    const { theme, look } = randomLook(mine, sequence([0.99, 0.99]), { accent: true, accessories: true });
    expect(theme).toBe("custom");
    expect(look).toEqual({ ...mine, body: "navy" });
  });
});

describe("voice", () => {
  const mouths: [MouthName, number, MouthName][] = [
    ["closed", 0.1, "closed"],
    ["closed", 0.12, "open"],
    ["closed", 0.4, "wide"],
    ["open", 0.079, "closed"],
    ["open", 0.39, "open"],
    ["wide", 0.31, "open"],
    ["wide", 0.32, "wide"],
    ["wide", 0.05, "closed"],
  ];
  it.each(mouths)("the mouth goes from %s at level %f to %s", (from, level, to) => {
    expect(talkingMouth(from, level)).toBe(to);
  });

  it.each([
    [0.11, 0],
    [0.12, 1],
    [0.18, 2],
    [0.6, 8],
  ])("level %f is step %i", (level, step) => expect(levelStep(level)).toBe(step));

  const steps: [string, number, number, number, number][] = [
    ["rises at once", 1, 0.6, 200, 8],
    ["holds within 170 ms", 1, 0.6, 169, 1],
    ["keeps a step the level has barely left", 5, 0.33, 500, 5],
    ["falls when the level has clearly dropped", 5, 0.3, 500, 4],
  ];
  it.each(steps)("the level step %s", (_, step, level, now, expected) => {
    expect(nextLevelStep({ step, at: 0 }, level, now).step).toBe(expected);
  });

  it("keeps the state object when nothing changes", () => {
    const state = { step: 3, at: 0 };
    expect(nextLevelStep(state, 0.26, 400)).toBe(state);
    expect(nextLevelStep(state, 0.5, 400)).toEqual({ step: 7, at: 400 });
  });

  it.each([
    [0.25, 0],
    [0.26, 1],
    [0.5, 1],
    [0.51, 2],
  ])("level %f hops %i cells", (level, hop) => expect(hopFromLevel(level)).toBe(hop));

  const pips: [string, string, string, { on: number; pending: number; pop: number }][] = [
    ["ten said and two heard", "a b c d e f g h i j", "k l", { on: 6, pending: 2, pop: 8 }],
    ["nothing yet", "", "", { on: 0, pending: 0, pop: 0 }],
    ["heard words cap at three", "one", "a b c d e", { on: 1, pending: 3, pop: 1 }],
    ["Thai words without spaces", "สวัสดีครับ", "", { on: 2, pending: 0, pop: 2 }],
  ];
  it.each(pips)("live pips for %s", (_, committed, tentative, expected) => {
    expect(livePips(committed, tentative)).toEqual(expected);
  });

  const cells: [string, number, number, number | undefined, number][] = [
    ["whole px at zoom 1", 2, 1, 1, 2],
    ["device pixels at zoom 1", 2, 1, 1.5, 2],
    ["capsule zoom on a plain screen", 2, 1.3, 1, 3 / 1.3],
    ["capsule zoom on a 1.25 screen", 2, 1.3, 1.25, 3 / 1.25 / 1.3],
    ["unknown ratio", 2, 1, undefined, 2],
  ];
  it.each(cells)("cell size: %s", (_, scale, zoom, ratio, expected) => {
    expect(cellSize(scale, zoom, ratio)).toBeCloseTo(expected, 9);
  });
});
