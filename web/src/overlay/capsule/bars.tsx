// The level bars as both the capsule and its preview draw them. A bar is two fixed halves,
// each showing one rounded end that slides toward the middle: a new height only moves two
// layers, so a level costs the page neither layout nor paint.
import type { CSSProperties, Ref } from "react";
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
 * How far each end of a bar `height` px high stands in from the row's edge, as the bar's
 * `--bar-gap`. The ends move by whole device pixels at `zoom`, as a laid-out box's edges
 * would, so they stay crisp.
 */
export function barGap(height: number, zoom: number, ratio: number): string {
  const device = zoom * ratio;
  return `${Math.round(((ROW_HEIGHT - height) / 2) * device) / device}px`;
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
        const style = height === undefined ? undefined : ({ "--bar-gap": barGap(height, zoom, ratio) } as CSSProperties);
        return (
          <i key={i} style={style}>
            <b />
            <b />
          </i>
        );
      })}
    </span>
  );
}
