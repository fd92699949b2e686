// The sprite's animations move by whole steps, yet a running animation of a drawing's parts
// has the browser restyle and draw the page at every frame while its step holds: it cannot
// hand such an animation to the compositor. So the steps are taken by a timer instead: each
// animation is held, and moved to its time only when one of its steps begins.

interface Held {
  animation: Animation;
  /** The animation's own time when it was taken over. */
  from: number;
  delay: number;
  duration: number;
  iterations: number;
  /** Where its steps begin within an iteration, as fractions of it, ending with 1. */
  offsets: number[];
}

/** How early a step may be taken, in ms. */
const SLACK_MS = 1;

/** The animations a timer steps; taken over again, they go on from where they stand. */
const stepped = new WeakSet<Animation>();

/** The first time after `time` (the animation's own) at which a step of `held` begins. */
function nextStep(held: Held, time: number): number {
  const { delay, duration, iterations, offsets } = held;
  const local = time - delay;
  if (local < 0) return delay;
  if (duration <= 0) return Number.POSITIVE_INFINITY;
  const end = duration * iterations;
  if (local >= end) return Number.POSITIVE_INFINITY;
  const iteration = Math.floor(local / duration);
  const within = local - iteration * duration;
  const offset = offsets.find((candidate) => candidate * duration > within) ?? 1;
  return delay + Math.min(end, iteration * duration + offset * duration);
}

/**
 * Takes over the animations running under `root`: they stand still between steps and change
 * at the times they would have. The returned function stops the timer; the animations are
 * left where they are (a new class starts new ones).
 */
export function stepAnimations(root: Element): () => void {
  const held: Held[] = [];
  for (const animation of root.getAnimations({ subtree: true })) {
    const mine = animation.playState === "running" || (animation.playState === "paused" && stepped.has(animation));
    if (!mine || !(animation.effect instanceof KeyframeEffect)) continue;
    const timing = animation.effect.getComputedTiming();
    const duration = Number(timing.duration);
    const offsets = [...new Set(animation.effect.getKeyframes().map((frame) => frame.computedOffset))].filter((offset) => offset > 0 && offset < 1);
    offsets.sort((a, b) => a - b).push(1);
    const from = Number(animation.currentTime ?? 0);
    animation.pause();
    stepped.add(animation);
    held.push({ animation, from, delay: timing.delay ?? 0, duration, iterations: timing.iterations ?? 1, offsets });
  }
  if (held.length === 0) return () => undefined;
  const begun = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    // A step due within the slack is taken now: a timer never waits for less than it, so
    // the last sliver before a step cannot keep timers coming without time passing.
    const elapsed = performance.now() - begun + SLACK_MS;
    let wait = Number.POSITIVE_INFINITY;
    for (const one of held) {
      const time = one.from + elapsed;
      const next = nextStep(one, time);
      // At its end an animation rests on its last step.
      one.animation.currentTime = Math.min(time, one.delay + one.duration * one.iterations);
      wait = Math.min(wait, next - time + SLACK_MS);
    }
    timer = Number.isFinite(wait) ? setTimeout(step, Math.ceil(wait)) : undefined;
  };
  step();
  return () => clearTimeout(timer);
}
