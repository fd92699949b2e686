import { useSyncExternalStore } from "react";

/** What the banner and the Help page know of the update checker. */
export interface SharedUpdateState {
  version: string | null;
  checking: boolean;
  installing: boolean;
  progress: number;
  upToDate: boolean;
  /** The found version has been downloaded and installed in the background. */
  ready: boolean;
}

export type UpdateSummary =
  | { kind: "installing"; progress: number }
  | { kind: "checking" }
  | { kind: "install"; version: string }
  | { kind: "upToDate" }
  | { kind: "check" };

const IDLE: SharedUpdateState = { version: null, checking: false, installing: false, progress: 0, upToDate: false, ready: false };

let current = IDLE;
const listeners = new Set<() => void>();

export function publishUpdateState(next: SharedUpdateState): void {
  current = next;
  for (const listener of [...listeners]) {
    listener();
  }
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useUpdateState(): SharedUpdateState {
  return useSyncExternalStore(subscribe, () => current);
}

export function updateSummary(state: SharedUpdateState): UpdateSummary {
  if (state.installing) {
    return { kind: "installing", progress: state.progress };
  }
  if (state.checking) {
    return { kind: "checking" };
  }
  if (state.version !== null) {
    return { kind: "install", version: state.version };
  }
  return state.upToDate ? { kind: "upToDate" } : { kind: "check" };
}

/** Between 0 and 100 exclusive a download shows its percentage; otherwise it is installing. */
export function downloading(progress: number): boolean {
  return progress > 0 && progress < 100;
}
