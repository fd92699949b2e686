// The capsule's level bars while the microphone listens, drawn on one canvas: a level changes
// no element's style, so the page recomputes no style and moves no layer for it. The canvas
// is drawn when a level comes, not in an animation frame: where the web view can, a canvas
// that is not synchronised with the page's frames shows its drawing without one, so a
// level does not make the page draw a frame at all. While the microphone starts, the row of
// bars pulses in CSS.
import { memo, useLayoutEffect, useRef } from "react";
import { ARMING_HEIGHT, BarRow, barHeight, devicePixelRatio } from "./bars";
import { BAR_COUNT, type LevelMeter } from "./levels";

const BAR_WIDTH = 4;
const BAR_GAP = 3;
const ROW_WIDTH = BAR_COUNT * BAR_WIDTH + (BAR_COUNT - 1) * BAR_GAP;
const ROW_HEIGHT = 18;
const RADIUS = 2;
const ARMING = Array<number>(BAR_COUNT).fill(ARMING_HEIGHT);
/** The plain bars glide to a new height in this time; beside a buddy they jump, as its cells do. */
const GLIDE_MS = 80;
/**
 * Between two drawn steps of a glide: a little longer than the time between two levels, so
 * that while levels come each of them draws the glide and the step never adds a drawing.
 */
const GLIDE_STEP_MS = 40;

function reducedMotion(): boolean {
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Draws the bars `heights` (px) in whole device pixels, `device` of them to a px. */
function paint(context: CanvasRenderingContext2D, heights: Float64Array, device: number, pixel: boolean, colour: string): void {
  const canvas = context.canvas;
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = colour;
  context.beginPath();
  for (let i = 0; i < BAR_COUNT; i++) {
    const x = Math.round(i * (BAR_WIDTH + BAR_GAP) * device);
    const width = Math.round((i * (BAR_WIDTH + BAR_GAP) + BAR_WIDTH) * device) - x;
    const height = Math.round(heights[i] * device);
    const y = Math.round((canvas.height - height) / 2);
    if (pixel) context.rect(x, y, width, height);
    else context.roundRect(x, y, width, height, RADIUS * device);
  }
  context.fill();
}

/**
 * The colour of the bars comes from the style sheet (the theme's accent, light or dark). It is
 * read again only when it may have changed: a new tone (theme and chosen accent), a theme
 * forced on the page, or the system's appearance; reading it at every level would have the
 * page recompute its style for each one.
 */
function watchColour(canvas: HTMLCanvasElement, changed: (colour: string) => void): () => void {
  const read = () => changed(getComputedStyle(canvas).color);
  read();
  const forced = new MutationObserver(read);
  forced.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  const appearance = window.matchMedia("(prefers-color-scheme: dark)");
  appearance.addEventListener("change", read);
  return () => {
    forced.disconnect();
    appearance.removeEventListener("change", read);
  };
}

function ListeningBars({ meter, pixel, zoom, tone }: { meter: LevelMeter; pixel: boolean; zoom: number; tone: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d", { desynchronized: true });
    if (!canvas || !context) return;
    const device = zoom * devicePixelRatio();
    canvas.width = Math.round(ROW_WIDTH * device);
    canvas.height = Math.round(ROW_HEIGHT * device);
    const glide = pixel || reducedMotion() ? 0 : GLIDE_MS;
    // Each bar glides from `from` at `since` to `to`; `shown` is what was drawn last.
    const from = new Float64Array(BAR_COUNT).fill(3);
    const to = new Float64Array(BAR_COUNT).fill(3);
    const since = new Float64Array(BAR_COUNT);
    const shown = new Float64Array(BAR_COUNT).fill(3);
    const at = (i: number, now: number) => (glide === 0 || now - since[i] >= glide ? to[i] : from[i] + ((to[i] - from[i]) * (now - since[i])) / glide);
    let colour = "";
    // A glide is drawn about as often as levels come, not at every frame.
    let later: ReturnType<typeof setTimeout> | undefined;
    const draw = () => {
      clearTimeout(later);
      later = undefined;
      const now = performance.now();
      let gliding = false;
      for (let i = 0; i < BAR_COUNT; i++) {
        shown[i] = at(i, now);
        if (shown[i] !== to[i]) gliding = true;
      }
      paint(context, shown, device, pixel, colour);
      if (gliding) later = setTimeout(draw, GLIDE_STEP_MS);
    };
    const level = () => {
      const now = performance.now();
      let changed = false;
      for (let i = 0; i < BAR_COUNT; i++) {
        const height = barHeight(meter.bars[i], pixel);
        if (height === to[i]) continue;
        from[i] = at(i, now);
        to[i] = height;
        since[i] = now;
        changed = true;
      }
      if (changed) draw();
    };
    const unwatch = watchColour(canvas, (read) => {
      colour = read;
      paint(context, shown, device, pixel, colour);
    });
    level();
    const unsubscribe = meter.subscribe(level);
    return () => {
      unsubscribe();
      unwatch();
      clearTimeout(later);
    };
  }, [meter, pixel, zoom, tone]);
  return (
    <span className="capsule-bars">
      <canvas ref={canvasRef} className="capsule-bar-canvas" />
    </span>
  );
}

/**
 * The nine bars: pulsing while the microphone starts, then following the meter. `tone` names
 * what the bars' colour follows besides the page's appearance (the theme and its accent).
 */
export const LevelBars = memo(function LevelBars({ meter, ready, pixel, zoom, tone }: { meter: LevelMeter; ready: boolean; pixel: boolean; zoom: number; tone: string }) {
  return ready ? <ListeningBars meter={meter} pixel={pixel} zoom={zoom} tone={tone} /> : <BarRow ready={false} heights={ARMING} zoom={zoom} />;
});
