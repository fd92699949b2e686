import { useSyncExternalStore } from "react";

// Whether the Home page's history list shows the whole week instead of today.
let week = false;
const listeners = new Set<() => void>();

export const historyRange = {
  get week(): boolean {
    return week;
  },
  setWeek(value: boolean): void {
    if (week !== value) {
      week = value;
      for (const listener of [...listeners]) {
        listener();
      }
    }
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export function useHistoryWeek(): boolean {
  return useSyncExternalStore(historyRange.subscribe, () => week);
}
