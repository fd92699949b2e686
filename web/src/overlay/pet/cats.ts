// The four cartoon cats that can walk the screen: one side view facing right on a 26 × 22
// grid, in four layers so that the style sheet can swing the tail about its bottom right
// and lift the front leg about its top centre. "." is empty; o outline, b body, s shade,
// c chest, e inner ear, f face, r red spot.

export const CAT_WIDTH = 26;
export const CAT_HEIGHT = 22;

const EMPTY = "..........................";

export const CAT_LAYERS = {
  "cat-tail": [
    EMPTY, EMPTY, EMPTY, EMPTY,
    ".oo.......................",
    "obbo......................",
    "obbo......................",
    "obbo......................",
    ".obbo.....................",
    ".obbo.....................",
    "..obbo....................",
    "..obbbo...................",
    "...obbbo..................",
    "....obbo..................",
    ".....oo...................",
    EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY,
  ],
  "cat-back-leg": [
    ...Array<string>(15).fill(EMPTY),
    "....obbo..................",
    "....obbo..................",
    "....obbo..................",
    "....obbo..................",
    "....obbo..................",
    "....occo..................",
    "....oooo..................",
  ],
  "cat-front-leg": [
    ...Array<string>(15).fill(EMPTY),
    "...............obbo.......",
    "...............obbo.......",
    "...............obbo.......",
    "...............obbo.......",
    "...............obbo.......",
    "...............occo.......",
    "...............oooo.......",
  ],
  "cat-body": [
    "................o....o....",
    "...............oeo..oeo...",
    "...............oeeooeeo...",
    "..............obbbbbbbbbo.",
    "..............obbbbbbbbbo.",
    "..............obbfbbbfbbo.",
    "..............obbfbbbfbbo.",
    "..............obbbbbrbbbbo",
    "..............obcbbfbbcbo.",
    "....oooooooooobbccccccco..",
    "...obbbbbbbbbbbbcccccco...",
    "...obbbbbbbbbbbbbccccco...",
    "...obbbbbbbbbbbbbbcccbo...",
    "...obbbbbbbbbbbbbbbbbbo...",
    "...obbbbbbbbbbbbbbbbbbo...",
    "....obbbbbbbbbbbbbbbbo....",
    ".....oooooooooooooooo.....",
    EMPTY, EMPTY, EMPTY, EMPTY, EMPTY,
  ],
} as const;

export type CatLayer = keyof typeof CAT_LAYERS;
export const CAT_LAYER_ORDER: readonly CatLayer[] = ["cat-tail", "cat-back-leg", "cat-front-leg", "cat-body"];

type Marking = readonly [code: "s" | "r" | "f" | "c", x: number, y: number];

export interface CatVariant {
  colours: { b: string; s: string; c: string; e: string };
  /** Cells of the body layer painted over its body colour. */
  markings: readonly Marking[];
}

const OUTLINE = "#173D46";
const RED = "#F45145";

function cells(code: Marking[0], points: readonly (readonly [number, number])[]): Marking[] {
  return points.map(([x, y]) => [code, x, y] as const);
}

export const CAT_VARIANTS: readonly CatVariant[] = [
  {
    colours: { b: "#F4823E", s: "#BF352C", c: "#FFF7C7", e: "#F45145" },
    markings: cells("s", [[6, 10], [6, 11], [9, 10], [9, 11], [9, 12], [12, 10], [12, 11], [17, 3], [19, 3], [21, 3], [19, 4]]),
  },
  {
    colours: { b: "#FFF7C7", s: "#F45145", c: "#FFFEF8", e: "#F45145" },
    markings: [
      ...cells("r", [[5, 11], [6, 11], [7, 11], [5, 12], [6, 12], [7, 12], [6, 13]]),
      ...cells("f", [[11, 10], [12, 10], [11, 11], [12, 11], [21, 3], [22, 3], [22, 4]]),
    ],
  },
  {
    colours: { b: "#73CFA4", s: "#007F86", c: "#E7F6F2", e: "#F5DE32" },
    markings: cells("s", [[7, 11], [11, 13], [14, 11], [8, 14], [17, 4], [22, 6]]),
  },
  {
    colours: { b: "#45BDD4", s: "#007F86", c: "#E4F6FB", e: "#F45145" },
    markings: [
      ...cells("c", [[7, 10], [8, 10], [9, 10], [10, 10], [11, 10], [12, 10], [7, 11], [8, 11], [9, 11], [10, 11], [11, 11], [12, 11]]),
      ...cells("s", [[9, 10], [12, 11], [6, 13], [15, 14]]),
    ],
  },
];

/** The cat's variant from its character "cat0" to "cat3"; anything else is no cartoon cat. */
export function catVariant(character: string): number | undefined {
  const match = /^cat([0-3])$/.exec(character);
  return match ? Number(match[1]) : undefined;
}

/** One path per colour of a layer, in grid cells. */
export function catPaths(layer: CatLayer, variant: CatVariant): [fill: string, d: string][] {
  const rows = CAT_LAYERS[layer].map((row) => [...row]);
  if (layer === "cat-body") {
    for (const [code, x, y] of variant.markings) {
      if (rows[y][x] === "b") rows[y][x] = code;
    }
  }
  const fill: Record<string, string> = { o: OUTLINE, f: OUTLINE, r: RED, ...variant.colours };
  const byColour = new Map<string, string>();
  rows.forEach((row, y) =>
    row.forEach((code, x) => {
      if (code === ".") return;
      const colour = fill[code];
      byColour.set(colour, `${byColour.get(colour) ?? ""}M${x} ${y}h1v1h-1z`);
    }),
  );
  return [...byColour];
}
