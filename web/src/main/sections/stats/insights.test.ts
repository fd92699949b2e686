import { describe, expect, it } from "vitest";
import type { DayWords } from "../../../shared/ipc/types";
import {
  barHeights,
  busiestDay,
  calendarCells,
  dayLabel,
  longestRun,
  nearestSpeed,
  periodFigures,
  shareItems,
  tileLayout,
  typingScore,
  weekdayLabels,
  type ShareField,
} from "./insights";

/** Consecutive days ending on 15 January 2026 (a Thursday), oldest first. */
function days(words: number[]): DayWords[] {
  const end = Date.UTC(2026, 0, 15);
  return words.map((w, i) => ({ day: new Date(end - (words.length - 1 - i) * 86_400_000).toISOString().slice(0, 10), words: w }));
}
const filled = (count: number, words: number) => Array<number>(count).fill(words);

describe("period figures", () => {
  it("compares with the period before only when it is complete and tracked", () => {
    const rows: { name: string; words: number[]; period: number; expected: { words: number; previous: number; change?: number; active: number } }[] = [
      { name: "up half", words: [...filled(7, 0), 1000, ...filled(6, 0), 1500, ...filled(6, 0)], period: 7, expected: { words: 1500, previous: 1000, change: 50, active: 1 } },
      { name: "down half", words: [1000, ...filled(6, 0), 500, ...filled(6, 0)], period: 7, expected: { words: 500, previous: 1000, change: -50, active: 1 } },
      { name: "90 days with 180 tracked from the start", words: [10, ...filled(179, 1)], period: 90, expected: { words: 90, previous: 99, change: -9, active: 90 } },
      { name: "90 days, tracking began later", words: [0, ...filled(179, 1)], period: 90, expected: { words: 90, previous: 89, active: 90 } },
      { name: "window shorter than twice the period", words: filled(10, 5), period: 7, expected: { words: 35, previous: 15, active: 7 } },
      { name: "no words before", words: [...filled(7, 0), ...filled(7, 3)], period: 7, expected: { words: 21, previous: 0, active: 7 } },
    ];
    for (const row of rows) {
      const { words, previous, change, active } = periodFigures(days(row.words), row.period);
      expect({ words, previous, change, active }, row.name).toEqual({ change: undefined, ...row.expected });
    }
  });

  it("finds the busiest day, later on a tie, and the longest run", () => {
    expect(busiestDay(days([5, 9, 9, 0]))?.day).toBe("2026-01-14");
    expect(busiestDay(days([0, 0]))).toBeUndefined();
    const rows: { name: string; days: DayWords[]; expected: number }[] = [
      { name: "runs split by an empty day", days: days([1, 1, 0, 1, 1, 1, 0]), expected: 3 },
      { name: "a gap in the dates", days: [{ day: "2026-01-01", words: 1 }, { day: "2026-01-03", words: 1 }, { day: "2026-01-04", words: 1 }], expected: 2 },
      { name: "an unreadable date", days: [{ day: "2026-01-01", words: 1 }, { day: "x", words: 1 }, { day: "2026-01-03", words: 1 }], expected: 1 },
      { name: "nothing", days: days([0, 0]), expected: 0 },
    ];
    for (const row of rows) {
      expect(longestRun(row.days), row.name).toBe(row.expected);
    }
  });

  it("draws bars of at least 4% for any words and 2% for none", () => {
    expect(barHeights(days([1, 0, 1000, 500, 996]))).toEqual([4, 2, 100, 50, 100]);
    expect(barHeights(days([0, 0]))).toEqual([2, 2]);
  });

  it("lays the calendar out in week columns with levels by thirds of the busiest day", () => {
    const cells = calendarCells(days([0, 10, 29, 30, 59, 60, 90]));
    // 9 January 2026 is a Friday: five empty cells first, then the days, then up to 14 cells.
    expect(cells.slice(0, 5)).toEqual(filled(5, 0).map(() => null));
    expect(cells.slice(5, 12).map((cell) => cell?.level)).toEqual([0, 1, 1, 2, 2, 3, 3]);
    expect(cells.length).toBe(14);
    expect(cells.slice(12)).toEqual([null, null]);
  });

  it("writes days and weekdays in the page's language, Gregorian in Thai", () => {
    expect(dayLabel("2026-01-15", "th-TH-u-ca-gregory")).toBe("15 ม.ค.");
    expect(dayLabel("2026-01-15", "en-GB")).toBe("15 Jan");
    expect(dayLabel("15/01/2026", "en-GB")).toBe("15/01/2026");
    expect(weekdayLabels("en-GB")).toEqual(["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]);
  });
});

describe("typing test", () => {
  const sample = "I will send the sales summary to the team before the three o'clock meeting. If anyone has more questions, just send me a message.";
  it("scores only a whole sentence typed over at least five seconds", () => {
    const rows: { name: string; typed: string; ms: number; expected: number | undefined }[] = [
      { name: "the sentence in 30 s", typed: sample, ms: 30_000, expected: 48 },
      { name: "seven words", typed: "one two three four five six seven", ms: 30_000, expected: undefined },
      { name: "under five seconds", typed: sample, ms: 4999, expected: undefined },
      { name: "under 80% of the sample", typed: sample.slice(0, Math.floor(sample.length * 0.8) - 1), ms: 30_000, expected: undefined },
      { name: "Thai words counted by the segmenter", typed: "ผมจะส่งสรุปยอดขายให้ทีมก่อนประชุมบ่ายสามโมง ".repeat(4), ms: 60_000, expected: 52 },
    ];
    for (const row of rows) {
      const sampleFor = row.name.startsWith("Thai") ? row.typed.trim() : sample;
      expect(typingScore(row.typed, sampleFor, row.ms), row.name).toBe(row.expected);
    }
  });

  it("sets the nearest offered speed, the lower one on a tie", () => {
    expect([42, 45, 46, 10, 100, 22.5, 70].map(nearestSpeed)).toEqual([40, 40, 50, 20, 80, 20, 60]);
  });
});

describe("share", () => {
  const summary = { words: 1200, streak: 4, wpm: 130 };
  const all = new Set<ShareField>(["words", "saved", "streak", "wpm", "goal"]);
  it("includes ticked fields that have data, in the fixed order", () => {
    const rows: { name: string; ticked: Set<ShareField>; inputs: Parameters<typeof shareItems>[1]; expected: string[] }[] = [
      { name: "everything", ticked: all, inputs: { summary, savedSeconds: 600, goal: { metDays: 3, windowDays: 30 } }, expected: ["words:1200", "saved:10", "streak:4", "wpm:130", "goal:3/30"] },
      { name: "under a minute saved, no goal", ticked: all, inputs: { summary, savedSeconds: 59, goal: undefined }, expected: ["words:1200", "streak:4", "wpm:130"] },
      { name: "no data", ticked: all, inputs: { summary: { words: 0, streak: 0, wpm: null }, savedSeconds: 0, goal: undefined }, expected: [] },
      { name: "only goal ticked", ticked: new Set(["goal"]), inputs: { summary, savedSeconds: 600, goal: undefined }, expected: [] },
    ];
    for (const row of rows) {
      const items = shareItems(row.ticked, row.inputs).map((item) => `${item.field}:${item.value}${item.of === undefined ? "" : `/${item.of}`}`);
      expect(items, row.name).toEqual(row.expected);
    }
  });

  it("places tiles in one row up to three, else three over the rest", () => {
    const item = { field: "words" as const, value: 1 };
    const layout = (n: number) => tileLayout(filled(n, 0).map(() => item)).map(({ x, y, width, height }) => [x, y, width, height]);
    expect(layout(1)).toEqual([[72, 230, 1056, 304]]);
    expect(layout(2)).toEqual([[72, 230, 516, 304], [612, 230, 516, 304]]);
    expect(layout(4)).toEqual([[72, 230, 336, 140], [432, 230, 336, 140], [792, 230, 336, 140], [72, 394, 1056, 140]]);
    expect(layout(5).map(([, , width]) => width)).toEqual([336, 336, 336, 516, 516]);
  });
});
