import { useEffect, useSyncExternalStore } from "react";
import { commands } from "../../shared/ipc/commands";
import type { AccountStatus } from "../../shared/ipc/types";

const REFRESH_MS = 600_000;

export interface AccountHolderDeps {
  fetch: () => Promise<AccountStatus>;
  /** Uniform in [0, 1). */
  random: () => number;
}

/**
 * The page's one view of the account. Started by reference count; refreshes every 9 to
 * 11 minutes while started. Answers overtaken by a newer fetch or `setStatus` are dropped.
 */
export class AccountHolder {
  status: AccountStatus | null = null;
  private starts = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private generation = 0;
  private inFlight: Promise<void> | undefined;
  private listeners = new Set<() => void>();

  constructor(private readonly deps: AccountHolderDeps) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getStatus = (): AccountStatus | null => this.status;

  private publish(status: AccountStatus): void {
    this.status = status;
    for (const listener of [...this.listeners]) {
      listener();
    }
  }

  private schedule(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (this.starts > 0) {
      const factor = 0.9 + this.deps.random() * 0.2;
      this.timer = setTimeout(() => void this.refresh(), REFRESH_MS * factor);
    }
  }

  /** A fetch already under way is shared rather than repeated. */
  refresh = (): Promise<void> => {
    if (this.inFlight) {
      return this.inFlight;
    }
    const mine = ++this.generation;
    let run: Promise<void> | undefined;
    // The task compares itself with the fetch under way, so it is named before it runs.
    // eslint-disable-next-line prefer-const
    run = (async () => {
      await Promise.resolve();
      try {
        const status = await this.deps.fetch();
        if (mine === this.generation) {
          this.publish(status);
        }
      } catch (error) {
        console.error("Failed to load account status:", error);
      } finally {
        if (this.inFlight === run) {
          this.inFlight = undefined;
        }
        if (mine === this.generation) {
          this.schedule();
        }
      }
    })();
    this.inFlight = run;
    return run;
  };

  /**
   * A fetch begun now, never one already under way, for a caller that must see its own
   * change; it rejects when the fetch fails. An older fetch still running is dropped.
   */
  reload = async (): Promise<void> => {
    const mine = ++this.generation;
    this.inFlight = undefined;
    const status = await this.deps.fetch();
    if (mine === this.generation) {
      this.publish(status);
      this.schedule();
    }
  };

  setStatus = (status: AccountStatus): void => {
    this.generation += 1;
    this.inFlight = undefined;
    this.publish(status);
    this.schedule();
  };

  /** Returns the matching stop; the last stop ends the schedule. */
  start = (): (() => void) => {
    this.starts += 1;
    if (this.starts === 1) {
      void this.refresh();
    }
    let stopped = false;
    return () => {
      if (stopped) {
        return;
      }
      stopped = true;
      this.starts -= 1;
      if (this.starts === 0) {
        clearTimeout(this.timer);
        this.timer = undefined;
      }
    };
  };
}

export const accountHolder = new AccountHolder({ fetch: () => commands.getAccount(), random: () => Math.random() });

export function useAccountStatus(): AccountStatus | null {
  return useSyncExternalStore(accountHolder.subscribe, accountHolder.getStatus);
}

/** Keeps the holder started while the component is shown. */
export function useAccountHolder(): AccountStatus | null {
  useEffect(() => accountHolder.start(), []);
  return useAccountStatus();
}
