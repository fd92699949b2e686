// The recovery card's run, derived on every draw from the run, the status and the clock.
import type { RecoveryStatus } from "../../../shared/ipc/types";

export interface RecoveryRun {
  /** Dictations waiting when the user asked for a retry. */
  start: number;
  /** Milliseconds of that press. */
  at: number;
}

export type RunProgress =
  | { kind: "none" }
  | { kind: "done"; count: number }
  | { kind: "recovered"; count: number; left: number }
  | { kind: "stalled"; left: number }
  | { kind: "working" };

export const STALL_MS = 60_000;
export const SOON_MS = 3_600_000;

export function runProgress(run: RecoveryRun | undefined, status: RecoveryStatus | undefined, now: number): RunProgress {
  if (!run || run.start <= 0 || !status) return { kind: "none" };
  if (status.pending === 0) return { kind: "done", count: run.start };
  if (run.start - status.pending > 0) return { kind: "recovered", count: run.start - status.pending, left: status.pending };
  if (now - run.at >= STALL_MS) return { kind: "stalled", left: status.pending };
  return { kind: "working" };
}

/** Whether the earliest audio expires within the hour, which the card marks in red. */
export function expiresSoon(status: RecoveryStatus, now: number): boolean {
  return status.expires_at !== null && status.expires_at * 1000 - now <= SOON_MS;
}

/** Whether two snapshots of the queue say the same. */
export function sameSnapshot(a: RecoveryStatus, b: RecoveryStatus): boolean {
  return (
    a.active === b.active &&
    a.pending === b.pending &&
    a.failed === b.failed &&
    a.blocked === b.blocked &&
    a.expires_at === b.expires_at
  );
}

export function expiryLabel(expiresAt: number | null, locale: string): string {
  if (expiresAt === null) return "-";
  return new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }).format(new Date(expiresAt * 1000));
}
