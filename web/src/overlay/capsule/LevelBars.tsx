// The capsule's level bars while the microphone listens, drawn on one canvas: a level changes
// no element's style, so the page recomputes no style and moves no layer for it; the canvas
// is drawn at most once a frame. While the microphone starts, the row of bars pulses in CSS.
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
/** Between two drawn steps of a glide: about one level's time. */
const GLIDE_STEP_MS = 30;

function reducedMotion(): boolean {
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Draws the bars `heights` (px) in whole device pixels, `device` of them to a px. */
function paint(canvas: HTMLCanvasElement, heights: Float64Array, device: number, pixel: boolean): void {
  const context = canvas.getContext("2d");
  if (context === null) return;
  context.clearRect(0, 0, canvas.width, canvas.height);
  // The colour comes from the style sheet (the theme's accent); read once the style is clean.
  context.fillStyle = getComputedStyle(canvas).color;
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

function ListeningBars({ meter, pixel, zoom }: { meter: LevelMeter; pixel: boolean; zoom: number }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (canvas === null) return;
    const device = zoom * devicePixelRatio();
    canvas.width = Math.round(ROW_WIDTH * device);
    canvas.height = Math.round(ROW_HEIGHT * device);
    const glide = pixel || reducedMotion() ? 0 : GLIDE_MS;
    // Each bar glides from `from` at `since` to `to`; `shown` is what the last frame drew.
    const from = new Float64Array(BAR_COUNT).fill(3);
    const to = new Float64Array(BAR_COUNT).fill(3);
    const since = new Float64Array(BAR_COUNT);
    const shown = new Float64Array(BAR_COUNT).fill(3);
    const at = (i: number, now: number) => (glide === 0 || now - since[i] >= glide ? to[i] : from[i] + ((to[i] - from[i]) * (now - since[i])) / glide);
    // A glide is drawn about as often as levels come, not at every frame: each frame costs
    // the page far more than the canvas does.
    let frame = 0;
    let later: ReturnType<typeof setTimeout> | undefined;
    const draw = () => {
      frame = 0;
      const now = performance.now();
      let gliding = false;
      for (let i = 0; i < BAR_COUNT; i++) {
        shown[i] = at(i, now);
        if (shown[i] !== to[i]) gliding = true;
      }
      paint(canvas, shown, device, pixel);
      if (gliding) later = setTimeout(request, GLIDE_STEP_MS);
    };
    const request = () => {
      clearTimeout(later);
      later = undefined;
      if (frame === 0) frame = requestAnimationFrame(draw);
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
      if (changed) request();
    };
    level();
    paint(canvas, to, device, pixel);
    const unsubscribe = meter.subscribe(level);
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
      clearTimeout(later);
    };
  }, [meter, pixel, zoom]);
  return (
    <span className="capsule-bars">
      <canvas ref={canvasRef} className="capsule-bar-canvas" />
    </span>
  );
}

/** The nine bars: pulsing while the microphone starts, then following the meter. */
export const LevelBars = memo(function LevelBars({ meter, ready, pixel, zoom }: { meter: LevelMeter; ready: boolean; pixel: boolean; zoom: number }) {
  return ready ? <ListeningBars meter={meter} pixel={pixel} zoom={zoom} /> : <BarRow ready={false} heights={ARMING} zoom={zoom} />;
});
