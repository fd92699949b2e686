// The voice as the capsule draws it, kept outside React: levels come about 31 times a second
// and most of them change only the bars' heights, which are written straight to the bars.
import type { MouthName } from "../../shared/mascot/art";
import { nextLevelStep, talkingMouth, type LevelStep } from "../../shared/mascot/voice";

export const BANDS = 16;
export const BAR_COUNT = 9;

export class LevelMeter {
  private readonly smoothed = new Float64Array(BANDS);
  private readonly listeners = new Set<() => void>();
  /** The bars' levels: the nine lowest smoothed bands, a view that every level updates in place. */
  readonly bars = this.smoothed.subarray(0, BAR_COUNT);
  /** The loudest bar. */
  voice = 0;
  mouth: MouthName = "closed";
  /** The voice as a move that follows it shows it: its step changes at most once per 170 ms. */
  private levelStep: LevelStep = { step: 0, at: Number.NEGATIVE_INFINITY };

  get step(): number {
    return this.levelStep.step;
  }

  /** Smooths one `mic-level` payload in; a missing or unusable band counts as 0. Returns the voice. */
  push(levels: unknown): number {
    const bands = this.smoothed;
    const given = Array.isArray(levels) ? (levels as unknown[]) : [];
    let voice = 0;
    for (let i = 0; i < BANDS; i++) {
      const value = given[i];
      bands[i] = 0.7 * bands[i] + 0.3 * (typeof value === "number" && Number.isFinite(value) ? value : 0);
      if (i < BAR_COUNT && bands[i] > voice) voice = bands[i];
    }
    this.voice = voice;
    this.mouth = talkingMouth(this.mouth, voice);
    this.levelStep = nextLevelStep(this.levelStep, voice, Date.now());
    this.changed();
    return voice;
  }

  /** A new recording starts from silence with a closed mouth. */
  reset(): void {
    this.smoothed.fill(0);
    this.voice = 0;
    this.mouth = "closed";
    this.levelStep = { step: 0, at: Number.NEGATIVE_INFINITY };
    this.changed();
  }

  /** Runs `listener` after every change, on the page's thread; stable, so React can hold it. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private changed(): void {
    for (const listener of this.listeners) listener();
  }
}
