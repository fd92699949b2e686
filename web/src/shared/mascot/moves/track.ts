// Writing moves: parallel tracks merged into one key-frame list, and short forms for the
// stairs, alternations and cycles most moves are made of.
import type { Anchor, Frame, KeyFrame, Stamp } from "./types";

type Field = Exclude<keyof Frame, "fx">;

/** One key frame. */
export function at(t: number, frame: Frame): KeyFrame {
  return { t, ...frame };
}

/** A field stepping through values, one every `every` ms from t0. */
export function stairs<K extends keyof Frame>(field: K, t0: number, every: number, values: readonly Frame[K][]): KeyFrame[] {
  return values.map((value, i) => ({ t: t0 + i * every, [field]: value }) as KeyFrame);
}

/** A field cycling through values `count` times' worth of steps. */
export function cycle<K extends keyof Frame>(field: K, t0: number, every: number, count: number, values: readonly Frame[K][]): KeyFrame[] {
  return stairs(field, t0, every, Array.from({ length: count }, (_, i) => values[i % values.length]));
}

/** The whole buddy lifted by these heights in cells, one step every `every` ms. */
export function hops(t0: number, every: number, heights: readonly number[]): KeyFrame[] {
  return stairs("y", t0, every, heights.map((h) => (h === 0 ? 0 : -h)));
}

/** A stamp; the offsets are in cells. */
export function s(g: string, where: Anchor, dx = 0, dy = 0, more: Pick<Stamp, "wear" | "vu"> = {}): Stamp {
  const stamp: Stamp = { g, at: where };
  if (dx !== 0) stamp.dx = dx;
  if (dy !== 0) stamp.dy = dy;
  return { ...stamp, ...more };
}

/** A prop rising (dy falling) through the lane, one step every `every` ms, then cleared. */
export function rise(g: string, t0: number, every: number, dys: readonly number[], dx = 0): KeyFrame[] {
  return [...stairs("fx", t0, every, dys.map((dy) => [s(g, "lane", dx, dy)])), { t: t0 + dys.length * every, fx: [] }];
}

function sameValue(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Several tracks into one list with a key frame at every time of any track. Two tracks
 * setting one field at one time to different values is a fault in the data; stamps shown by
 * different tracks add up, each track's latest list at or before the time, in track order.
 */
export function merge(...tracks: readonly (readonly KeyFrame[])[]): KeyFrame[] {
  const times = [...new Set(tracks.flatMap((track) => track.map((key) => key.t)))].sort((a, b) => a - b);
  return times.map((t) => {
    const merged: KeyFrame = { t };
    const values = merged as Record<string, unknown>;
    let stamps = false;
    for (const track of tracks) {
      for (const key of track) {
        if (key.t !== t) continue;
        for (const [field, value] of Object.entries(key) as [keyof KeyFrame, unknown][]) {
          if (field === "t") continue;
          if (field === "fx") {
            stamps = true;
            continue;
          }
          if (field in values && !sameValue(values[field], value)) {
            throw new Error(`merge: two tracks set ${field} at ${t}ms`);
          }
          values[field as Field] = value;
        }
      }
    }
    if (stamps) {
      merged.fx = tracks.flatMap((track) => track.filter((key) => key.t <= t && key.fx !== undefined).at(-1)?.fx ?? []);
    }
    return merged;
  });
}
