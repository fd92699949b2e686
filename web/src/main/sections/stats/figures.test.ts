import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DayWords } from "../../../shared/ipc/types";
import { goalProgress, goalStreak, parseGoal, readGoal, readTypingWpm, savedLabel, savedSeconds, writeGoal, writeTypingWpm } from "./figures";

let items: Map<string, string>;
beforeEach(() => {
  items = new Map();
  vi.stubGlobal("localStorage", {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  });
});
afterEach(() => vi.unstubAllGlobals());

/** Consecutive days ending on 15 January 2026, oldest first. */
function days(words: number[]): DayWords[] {
  const end = Date.UTC(2026, 0, 15);
  return words.map((w, i) => ({ day: new Date(end - (words.length - 1 - i) * 86_400_000).toISOString().slice(0, 10), words: w }));
}

describe("stored choices", () => {
  it("reads the goal and typing speed through their rules", () => {
    const rows: { name: string; key: string; stored: string | null; read: () => number; expected: number }[] = [
      { name: "goal in range", key: "mirn.stats.dailyGoal", stored: "250", read: readGoal, expected: 250 },
      { name: "goal below range", key: "mirn.stats.dailyGoal", stored: "40", read: readGoal, expected: 0 },
      { name: "goal preset", key: "mirn.stats.dailyGoal", stored: "2000", read: readGoal, expected: 2000 },
      { name: "goal above range", key: "mirn.stats.dailyGoal", stored: "10001", read: readGoal, expected: 0 },
      { name: "goal no number", key: "mirn.stats.dailyGoal", stored: "many", read: readGoal, expected: 0 },
      { name: "goal empty", key: "mirn.stats.dailyGoal", stored: "", read: readGoal, expected: 0 },
      { name: "goal fraction", key: "mirn.stats.dailyGoal", stored: "120.5", read: readGoal, expected: 0 },
      { name: "goal missing", key: "mirn.stats.dailyGoal", stored: null, read: readGoal, expected: 0 },
      { name: "speed not offered", key: "mirn.stats.typingWpm", stored: "45", read: readTypingWpm, expected: 35 },
      { name: "speed offered", key: "mirn.stats.typingWpm", stored: "80", read: readTypingWpm, expected: 80 },
      { name: "speed missing", key: "mirn.stats.typingWpm", stored: null, read: readTypingWpm, expected: 35 },
    ];
    for (const row of rows) {
      items.clear();
      if (row.stored !== null) items.set(row.key, row.stored);
      expect(row.read(), row.name).toBe(row.expected);
    }
  });

  it("parses a typed goal and writes choices as decimal text", () => {
    expect([" 300 ", "", "abc", "49", "50", "10000", "7.5"].map(parseGoal)).toEqual([300, 0, 0, 0, 50, 10000, 0]);
    writeGoal(500);
    writeTypingWpm(60);
    expect(Object.fromEntries(items)).toEqual({ "mirn.stats.dailyGoal": "500", "mirn.stats.typingWpm": "60" });
  });

  it("falls back to the defaults when storage refuses to be read", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("denied");
      },
    });
    expect([readGoal(), readTypingWpm()]).toEqual([0, 35]);
  });
});

describe("typing time saved", () => {
  it("compares the words with typing them at the chosen speed", () => {
    const summary = { words: 10, speak_ms: 1000, saved_secs: 7 };
    const rows: { name: string; summary: typeof summary; wpm: number; expected: number }[] = [
      { name: "20 words a minute", summary, wpm: 20, expected: 29 },
      { name: "35 gives the service's figure", summary, wpm: 35, expected: 7 },
      { name: "no speed counts as 35", summary, wpm: 0, expected: 16 },
      { name: "speech longer than typing", summary: { words: 10, speak_ms: 60_000, saved_secs: 0 }, wpm: 80, expected: 0 },
      { name: "negative speech counts as none", summary: { words: 80, speak_ms: -5, saved_secs: 0 }, wpm: 80, expected: 60 },
    ];
    for (const row of rows) {
      expect(savedSeconds(row.summary, row.wpm), row.name).toBe(row.expected);
    }
  });

  it("labels it in minutes, then in hours cut to one decimal", () => {
    const rows: [number, ReturnType<typeof savedLabel>][] = [
      [59, undefined],
      [-3, undefined],
      [60, { key: "home.stats.minutes", n: "1" }],
      [3599, { key: "home.stats.minutes", n: "59" }],
      [3600, { key: "home.stats.hours", n: "1.0" }],
      [5399, { key: "home.stats.hours", n: "1.4" }],
      [3_600_000 * 1.25, { key: "home.stats.hours", n: "1,250.0" }],
    ];
    for (const [seconds, expected] of rows) {
      expect(savedLabel(seconds), String(seconds)).toEqual(expected);
    }
  });
});

describe("daily goal", () => {
  it("gives today's progress, the window's met days and the streak", () => {
    const rows: { name: string; days: DayWords[]; goal: number; window: number; expected: ReturnType<typeof goalProgress> }[] = [
      { name: "no goal", days: days([500]), goal: 0, window: 7, expected: undefined },
      {
        name: "today not yet met keeps the run to yesterday",
        days: days([0, 0, 0, 120, 150, 90]),
        goal: 100,
        window: 7,
        expected: { today: 90, left: 10, pct: 90, met: false, metDays: 2, windowDays: 6, streak: 2 },
      },
      {
        name: "a gap ends the streak",
        days: days([120, 0, 130]),
        goal: 100,
        window: 2,
        expected: { today: 130, left: 0, pct: 100, met: true, metDays: 1, windowDays: 2, streak: 1 },
      },
      { name: "empty list", days: [], goal: 300, window: 7, expected: { today: 0, left: 300, pct: 0, met: false, metDays: 0, windowDays: 0, streak: 0 } },
    ];
    for (const row of rows) {
      expect(goalProgress(row.days, row.goal, row.window), row.name).toEqual(row.expected);
    }
  });

  it("counts the streak only over consecutive readable dates", () => {
    const rows: { name: string; days: DayWords[]; expected: number }[] = [
      { name: "three in a row", days: days([100, 100, 100]), expected: 3 },
      { name: "a missing date between", days: [{ day: "2026-01-12", words: 100 }, { day: "2026-01-14", words: 100 }, { day: "2026-01-15", words: 100 }], expected: 2 },
      { name: "an unreadable date stops it", days: [{ day: "2026-01-13", words: 100 }, { day: "yesterday", words: 100 }, { day: "2026-01-15", words: 100 }], expected: 1 },
      { name: "nothing reached", days: days([10, 20]), expected: 0 },
    ];
    for (const row of rows) {
      expect(goalStreak(row.days, 100), row.name).toBe(row.expected);
    }
  });
});
