// The level bars as the capsule's arming row and the buddy page's preview draw them (the
// listening capsule draws them on a canvas, LevelBars.tsx). A bar is two fixed halves,
// each showing one rounded end that slides toward the middle: a new height only moves two
// layers, so a level costs the page neither layout nor paint. The ends take their transforms
// inline: a transform alone is updated on the compositor, where a custom property would have
// the bar's style recomputed first.
import type { Ref } from "react";
import { BAR_COUNT } from "./levels";

/** The row's height in px: a bar at its tallest. */
const ROW_HEIGHT = 18;
/** The bars' height while the microphone starts. */
export const ARMING_HEIGHT = 6;

/** A bar's height in px: rounded to whole cells of 3 px beside a pixel-art buddy. */
export function barHeight(level: number, pixel: boolean): number {
  const h = Math.min(18, Math.max(3, 3 + Math.max(0, level) ** 0.7 * 15));
  return pixel ? Math.min(18, Math.max(3, Math.round(h / 3) * 3)) : h;
}

/**
 * How far each end of a bar `height` px high stands in from the row's edge, in px. The ends
 * move by whole device pixels at `zoom`, as a laid-out box's edges would, so they stay crisp.
 */
export function barGap(height: number, zoom: number, ratio: number): number {
  const device = zoom * ratio;
  return Math.round(((ROW_HEIGHT - height) / 2) * device) / device;
}

/** The transforms of a bar's top and bottom ends for `height`. */
export function barEnds(height: number, zoom: number, ratio: number): [string, string] {
  const gap = barGap(height, zoom, ratio);
  return [`translateY(${gap}px)`, `translateY(${-gap}px)`];
}

export function devicePixelRatio(): number {
  return typeof window === "undefined" ? 1 : window.devicePixelRatio || 1;
}

/** The row of bars; `heights`, when given, draws them at once (the preview). */
export function BarRow({ ref, ready, heights, zoom = 1 }: { ref?: Ref<HTMLSpanElement>; ready: boolean; heights?: readonly number[]; zoom?: number }) {
  const ratio = devicePixelRatio();
  return (
    <span ref={ref} className={`capsule-bars${ready ? "" : " arming"}`}>
      {Array.from({ length: BAR_COUNT }, (_, i) => {
        const height = heights?.[i];
        const [top, bottom] = height === undefined ? [] : barEnds(height, zoom, ratio);
        return (
          <i key={i}>
            <b>
              <span style={top === undefined ? undefined : { transform: top }} />
            </b>
            <b>
              <span style={bottom === undefined ? undefined : { transform: bottom }} />
            </b>
          </i>
        );
      })}
    </span>
  );
}
