// The statistics both Home and Stats derive from one dictation summary and the two
// choices kept in this web view: the daily word goal and the user's typing speed.
import type { DayWords, DictationSummary } from "../../../shared/ipc/types";
import { DEFAULT_TYPING_WPM, dailyGoal, parseGoal, storeDailyGoal, storeTypingWpm, typingWpm } from "../../../shared/storage";

export { parseGoal };
export const readGoal = dailyGoal;
export const writeGoal = storeDailyGoal;
export const readTypingWpm = typingWpm;
export const writeTypingWpm = storeTypingWpm;

const DAY_MS = 86_400_000;

/** Typing time saved at `typingWpm`, in whole seconds; at the service's own speed its figure as given. */
export function savedSeconds(summary: Pick<DictationSummary, "words" | "speak_ms" | "saved_secs">, wpm: number): number {
  if (wpm === DEFAULT_TYPING_WPM) {
    return summary.saved_secs;
  }
  const words = Math.max(0, Math.trunc(summary.words));
  const rate = wpm > 0 ? Math.trunc(wpm) : DEFAULT_TYPING_WPM;
  const typingMs = Math.trunc((words * 60_000) / rate);
  return Math.trunc(Math.max(0, typingMs - Math.max(0, summary.speak_ms)) / 1000);
}

export interface SavedLabel {
  key: "home.stats.minutes" | "home.stats.hours";
  n: string;
}

const HOURS_FORMAT = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** Home's short label; hours are cut to one decimal, never rounded up. */
export function savedLabel(seconds: number): SavedLabel | undefined {
  const s = Math.max(0, Math.trunc(seconds));
  if (s < 60) {
    return undefined;
  }
  if (s < 3600) {
    return { key: "home.stats.minutes", n: String(Math.trunc(s / 60)) };
  }
  const tenths = Math.trunc(s / 360);
  return { key: "home.stats.hours", n: `${HOURS_FORMAT.format(Math.trunc(tenths / 10))}.${tenths % 10}` };
}

export interface GoalProgress {
  today: number;
  left: number;
  pct: number;
  met: boolean;
  metDays: number;
  windowDays: number;
  streak: number;
}

/** A "%Y-%m-%d" text as midnight UTC in milliseconds, or undefined when it is no date. */
export function utcDay(day: string): number | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) {
    return undefined;
  }
  const [year, month, date] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const ms = Date.UTC(year, month - 1, date);
  const back = new Date(ms);
  return back.getUTCFullYear() === year && back.getUTCMonth() === month - 1 && back.getUTCDate() === date ? ms : undefined;
}

export function goalStreak(days: readonly DayWords[], goal: number): number {
  if (goal <= 0 || days.length === 0) {
    return 0;
  }
  let index = days.length - 1;
  if (days[index].words < goal) {
    index -= 1;
  }
  let streak = 0;
  let later: number | undefined;
  for (; index >= 0; index -= 1) {
    const date = utcDay(days[index].day);
    if (date === undefined || days[index].words < goal || (later !== undefined && later - date !== DAY_MS)) {
      break;
    }
    streak += 1;
    later = date;
  }
  return streak;
}

export function goalProgress(days: readonly DayWords[], goal: number, windowLength: number): GoalProgress | undefined {
  if (goal <= 0) {
    return undefined;
  }
  const today = days.length > 0 ? days[days.length - 1].words : 0;
  const window = days.slice(Math.max(0, days.length - Math.max(0, windowLength)));
  return {
    today,
    left: Math.max(0, goal - today),
    pct: Math.min(100, Math.trunc((today * 100) / goal)),
    met: today >= goal,
    metDays: window.filter((day) => day.words >= goal).length,
    windowDays: window.length,
    streak: goalStreak(days, goal),
  };
}
