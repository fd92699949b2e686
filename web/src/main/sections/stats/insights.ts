// The Stats page's figures, computed in the page from the one summary.
import type { DayWords, DictationSummary } from "../../../shared/ipc/types";
import { TYPING_SPEEDS } from "../../../shared/storage";
import { utcDay } from "./figures";

export const PERIODS = [7, 30, 90] as const;
export const CALENDAR_DAYS = 180;

export interface PeriodFigures {
  days: DayWords[];
  words: number;
  previous: number;
  /** Whole percent against the period before, when that period is complete and tracked. */
  change: number | undefined;
  active: number;
}

const sum = (days: readonly DayWords[]) => days.reduce((total, day) => total + day.words, 0);

export function periodFigures(days: readonly DayWords[], period: number): PeriodFigures {
  const window = days.slice(Math.max(0, days.length - period));
  const before = days.slice(Math.max(0, days.length - 2 * period), Math.max(0, days.length - period));
  const words = sum(window);
  const previous = sum(before);
  const firstWords = days.findIndex((day) => day.words > 0);
  const tracked = firstWords !== -1 && firstWords <= days.length - 2 * period;
  const complete = window.length === period && before.length === period;
  const change = previous > 0 && complete && tracked ? Math.round(((words - previous) / previous) * 100) : undefined;
  return { days: window, words, previous, change, active: window.filter((day) => day.words > 0).length };
}

/** The day with the most words; a later day wins a tie. */
export function busiestDay(days: readonly DayWords[]): DayWords | undefined {
  let best: DayWords | undefined;
  for (const day of days) {
    if (day.words > 0 && (best === undefined || day.words >= best.words)) {
      best = day;
    }
  }
  return best;
}

export function longestRun(days: readonly DayWords[]): number {
  let longest = 0;
  let run = 0;
  let previous: number | undefined;
  for (const day of days) {
    const date = utcDay(day.day);
    if (date === undefined || day.words <= 0) {
      run = 0;
    } else {
      run = previous !== undefined && date - previous === 86_400_000 && run > 0 ? run + 1 : 1;
    }
    previous = date;
    longest = Math.max(longest, run);
  }
  return longest;
}

/** A "%Y-%m-%d" day as a local date, or undefined. */
export function localDate(day: string): Date | undefined {
  if (utcDay(day) === undefined) {
    return undefined;
  }
  const [year, month, date] = day.split("-").map(Number);
  return new Date(year, month - 1, date);
}

export function dayLabel(day: string, locale: string): string {
  const date = localDate(day);
  return date ? new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" }).format(date) : day;
}

/** Short weekday names from Sunday to Saturday. */
export function weekdayLabels(locale: string): string[] {
  const format = new Intl.DateTimeFormat(locale, { weekday: "short" });
  // 4 January 1970 was a Sunday.
  return Array.from({ length: 7 }, (_, i) => format.format(new Date(1970, 0, 4 + i)));
}

/** Bar heights in percent of the chart, one per day. */
export function barHeights(days: readonly DayWords[]): number[] {
  const top = Math.max(0, ...days.map((day) => day.words));
  return days.map((day) => (day.words <= 0 || top <= 0 ? 2 : Math.max(2, Math.max(4, Math.round((day.words * 100) / top)))));
}

export type CalendarCell = { day: DayWords; level: 0 | 1 | 2 | 3 } | null;

/** The calendar's cells, column by column: empty cells before the first day's weekday and after the last day. */
export function calendarCells(days: readonly DayWords[]): CalendarCell[] {
  const top = Math.max(0, ...days.map((day) => day.words));
  const level = (words: number): 0 | 1 | 2 | 3 => {
    if (words <= 0) return 0;
    if (words < top / 3) return 1;
    if (words < (2 * top) / 3) return 2;
    return 3;
  };
  const lead = days.length > 0 ? (localDate(days[0].day)?.getDay() ?? 0) : 0;
  const cells: CalendarCell[] = [...Array<null>(lead).fill(null), ...days.map((day) => ({ day, level: level(day.words) }))];
  while (cells.length % 7 !== 0) {
    cells.push(null);
  }
  return cells;
}

export function averages(summary: Pick<DictationSummary, "words" | "dictations" | "speak_ms">): { words?: number; seconds?: number } {
  if (summary.dictations <= 0) {
    return {};
  }
  return { words: Math.round(summary.words / summary.dictations), seconds: Math.round(summary.speak_ms / summary.dictations / 1000) };
}

/** Words as a Thai word segmenter splits them, whatever the page's language; white space where there is none. */
export function countWords(text: string): number {
  if (typeof Intl.Segmenter === "function") {
    let count = 0;
    for (const segment of new Intl.Segmenter("th", { granularity: "word" }).segment(text)) {
      if (segment.isWordLike) count += 1;
    }
    return count;
  }
  return text.split(/\s+/).filter((piece) => piece !== "").length;
}

/** The typing test's words a minute, or undefined when too little was typed or too fast to be real. */
export function typingScore(typed: string, sample: string, elapsedMs: number): number | undefined {
  const words = countWords(typed);
  if (words < 8 || elapsedMs < 5000 || typed.trim().length < 0.8 * sample.length) {
    return undefined;
  }
  return Math.round((words * 60_000) / elapsedMs);
}

/** The offered speed closest to a score; the lower one on a tie. */
export function nearestSpeed(score: number): number {
  let best: number = TYPING_SPEEDS[0];
  for (const speed of TYPING_SPEEDS) {
    if (Math.abs(speed - score) < Math.abs(best - score)) {
      best = speed;
    }
  }
  return best;
}

export const SHARE_FIELDS = ["words", "saved", "streak", "wpm", "goal"] as const;
export type ShareField = (typeof SHARE_FIELDS)[number];

export interface ShareItem {
  field: ShareField;
  value: number;
  of?: number;
}

export interface ShareInputs {
  summary: Pick<DictationSummary, "words" | "streak" | "wpm">;
  savedSeconds: number;
  goal: { metDays: number; windowDays: number } | undefined;
}

export function shareItems(ticked: ReadonlySet<ShareField>, inputs: ShareInputs): ShareItem[] {
  const { summary, savedSeconds, goal } = inputs;
  const candidates: Record<ShareField, ShareItem | undefined> = {
    words: summary.words > 0 ? { field: "words", value: summary.words } : undefined,
    saved: savedSeconds >= 60 ? { field: "saved", value: Math.trunc(savedSeconds / 60) } : undefined,
    streak: summary.streak > 0 ? { field: "streak", value: summary.streak } : undefined,
    wpm: summary.wpm !== null && summary.wpm > 0 ? { field: "wpm", value: summary.wpm } : undefined,
    goal: goal && goal.windowDays > 0 ? { field: "goal", value: goal.metDays, of: goal.windowDays } : undefined,
  };
  return SHARE_FIELDS.filter((field) => ticked.has(field)).flatMap((field) => candidates[field] ?? []);
}

export interface Tile {
  item: ShareItem;
  x: number;
  y: number;
  width: number;
  height: number;
}

const CARD = { width: 1200, height: 630, margin: 72, top: 230, bottom: 96, gap: 24 };

/** The share image's tiles: one row for up to three items, else three over the rest. */
export function tileLayout(items: readonly ShareItem[]): Tile[] {
  const shown = items.slice(0, 5);
  if (shown.length === 0) {
    return [];
  }
  const rows = shown.length <= 3 ? [shown] : [shown.slice(0, 3), shown.slice(3)];
  const height = (CARD.height - CARD.top - CARD.bottom - CARD.gap * (rows.length - 1)) / rows.length;
  return rows.flatMap((row, r) => {
    const width = (CARD.width - 2 * CARD.margin - CARD.gap * (row.length - 1)) / row.length;
    return row.map((item, i) => ({
      item,
      x: CARD.margin + i * (width + CARD.gap),
      y: CARD.top + r * (height + CARD.gap),
      width,
      height,
    }));
  });
}
