import { describe, expect, it } from "vitest";
import { movesOf } from "../../shared/mascot/moves/catalogue";
import { RoamMovePicker, type RoamMoveKind } from "./moves";

const THEME = "cat";
const ALL_IDS = movesOf(THEME).map((move) => move.id);

/** Every move a picker returns over many draws. */
function picks(kind: RoamMoveKind, seen: readonly string[], calm = false) {
  let draw = 0;
  const picker = new RoamMovePicker(() => (draw++ * 0.37) % 1);
  return Array.from({ length: 60 }, () => picker.pick({ theme: THEME, seen, kind, calm }));
}

describe("the walking buddy's moves", () => {
  it.each([
    { name: "hello: a cheer move tagged hello, seen or not", kind: "hello", seen: [], ok: (m) => m.scenes.includes("cheer") && !!m.tags?.includes("hello") },
    { name: "fidget with nothing seen: a common hush move", kind: "fidget", seen: [], ok: (m) => m.scenes.includes("hush") && m.tier === "C" },
    { name: "play with everything seen: a hush or cheer move", kind: "play", seen: ALL_IDS, ok: (m) => m.scenes.includes("hush") || m.scenes.includes("cheer") },
    { name: "cheer is short", kind: "cheer", seen: ALL_IDS, ok: (m) => m.scenes.includes("cheer") && m.dur <= 1500 },
  ] as const satisfies readonly { name: string; kind: RoamMoveKind; seen: readonly string[]; ok: (m: NonNullable<ReturnType<RoamMovePicker["pick"]>>) => boolean }[])(
    "$name",
    ({ kind, seen, ok }) => {
      const moves = picks(kind, seen);
      expect(moves.every((move) => move !== null && ok(move) && !move.keys.some((key) => (key.y ?? 0) < 0))).toBe(true);
      // The same move twice running only when it is the only one.
      const ids = moves.map((move) => move!.id);
      expect(new Set(ids).size === 1 || ids.every((id, i) => i === 0 || id !== ids[i - 1])).toBe(true);
    },
  );

  it("plays no cheer the user has not seen, and only calm moves for a calm frame", () => {
    expect(picks("cheer", [])).toEqual(Array(60).fill(null));
    expect(picks("play", ALL_IDS, true).every((move) => move !== null && move.calm !== false)).toBe(true);
  });

  it("picks the rarest tier the user has seen", () => {
    const tiers = picks("rarest", ALL_IDS).map((move) => move?.tier);
    const best = ["L", "R", "U", "C"].find((tier) => tiers.includes(tier as never));
    expect(new Set(tiers)).toEqual(new Set([best]));
  });
});
