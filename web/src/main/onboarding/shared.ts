import { useVisibleInterval } from "../../shared/hooks";

export const STEP_COUNT = 7;
export const ACCOUNT_RETRY_MS = 5_000;
export const POLL_MS = 1_000;

/** What every step gets from the frame. */
export interface StepProps {
  /** Shown from the Debug page: nothing is written, requested or recorded. */
  preview: boolean;
  next: () => void;
}

/**
 * Runs `tick` every `ms` while `active` and the window is shown; the latest `tick` is
 * always the one called, and the window coming back into view ticks at once.
 */
export function useInterval(active: boolean, ms: number, tick: () => void): void {
  useVisibleInterval(active, ms, tick, true);
}
