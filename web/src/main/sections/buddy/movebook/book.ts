// What the move book lists for a theme, how it groups the moves, and what the stored
// progress says about them.
import { movesOf } from "../../../../shared/mascot/moves/catalogue";
import { TIER_DAYS } from "../../../../shared/mascot/moves/director";
import type { Move, Scene } from "../../../../shared/mascot/moves/types";

export type BookProgress = { seen: Record<string, string[]>; fresh: string[]; days: number; last_day: string };

export const BOOK_GROUPS: readonly Scene[] = ["wake", "listen", "hush", "think", "cheer", "notice"];

/** An absent or partly written record reads as empty lists, 0 and "". */
export function readProgress(value: unknown): BookProgress {
  const raw = (typeof value === "object" && value !== null ? value : {}) as Partial<Record<keyof BookProgress, unknown>>;
  const seen: Record<string, string[]> = {};
  if (typeof raw.seen === "object" && raw.seen !== null) {
    for (const [theme, ids] of Object.entries(raw.seen)) {
      if (Array.isArray(ids)) seen[theme] = ids.filter((id): id is string => typeof id === "string");
    }
  }
  return {
    seen,
    fresh: Array.isArray(raw.fresh) ? raw.fresh.filter((entry): entry is string => typeof entry === "string") : [],
    days: typeof raw.days === "number" && Number.isFinite(raw.days) ? raw.days : 0,
    last_day: typeof raw.last_day === "string" ? raw.last_day : "",
  };
}

/** A move too lively for reduced motion, or a waking move, stays out of the book then. */
export function bookMoves(theme: string, reduced: boolean): readonly Move[] {
  const moves = movesOf(theme);
  return reduced ? moves.filter((move) => move.calm !== false && !move.scenes.includes("wake")) : moves;
}

export function bookGroup(move: Move): Scene {
  if (move.scenes.includes("wake")) return "wake";
  if (move.scenes.includes("listen")) return "listen";
  return move.scenes[0] ?? "listen";
}

export const isRare = (move: Move) => move.tier === "R" || move.tier === "L";

export type BookCount = { seen: number; total: number; rare: number; rareTotal: number };

export function bookCount(theme: string, reduced: boolean, progress: BookProgress): BookCount {
  const moves = bookMoves(theme, reduced);
  const seenIds = new Set(progress.seen[theme] ?? []);
  const seen = moves.filter((move) => seenIds.has(move.id));
  return { seen: seen.length, total: moves.length, rare: seen.filter(isRare).length, rareTotal: moves.filter(isRare).length };
}

export function localDay(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** Days together, today included even before its first paste. */
export function daysTogether(progress: BookProgress, today: string): number {
  return Math.max(1, progress.days + (progress.last_day === today ? 0 : 1));
}

/** An unseen move the buddy cannot play yet, because it needs more days together. */
export function isLocked(move: Move, days: number): boolean {
  return days < TIER_DAYS[move.tier];
}
