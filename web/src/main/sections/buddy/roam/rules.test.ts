import { describe, expect, it } from "vitest";
import { extrasStatus, megabytes, minutesLeft, nextMinuteIn } from "./rules";
import { cleanCode, discoveryTitle, GrowthWatcher, OwnerTracker, usageText } from "./garden/garden";

describe("the walking pet's rules", () => {
  it("estimates downloads at 0.15 MB a file, halves upward, at least 1 MB", () => {
    expect([1, 3, 10, 52].map(megabytes)).toEqual([1, 1, 2, 8]);
  });

  it("tells how far a breed's extras are downloaded", () => {
    const files = ["a", "b", "c"];
    expect(extrasStatus([], [])).toEqual({ kind: "none" });
    expect(extrasStatus(files, ["x"])).toEqual({ kind: "get", count: 3, mb: 1 });
    expect(extrasStatus(files, ["a"])).toEqual({ kind: "new", count: 2 });
    expect(extrasStatus(files, files)).toEqual({ kind: "ready", count: 3 });
  });

  it("counts a pause in whole minutes up to 25 hours and ticks when the count changes", () => {
    const rows: [number | undefined, number][] = [[undefined, 0], [61_000, 2], [60_000, 1], [1, 1], [0, 0], [90_000_000, 1500], [90_000_001, 0]];
    for (const [left, minutes] of rows) expect(minutesLeft(left === undefined ? undefined : 1_000 + left, 1_000), String(left)).toBe(minutes);
    expect(nextMinuteIn(61_000, 0)).toBe(1_000);
    expect(nextMinuteIn(60_000, 0)).toBe(60_000);
  });
});

describe("the garden's rules", () => {
  it("writes usage times", () => {
    expect([1_500, 999, 0, 61_000, 120_000, Number.NaN].map(usageText)).toEqual([
      ["pet.usageSeconds", { seconds: 1 }],
      ["pet.usageUnderSecond", {}],
      ["pet.usageSeconds", { seconds: 0 }],
      ["pet.usageMinutesSeconds", { minutes: 1, seconds: 1 }],
      ["pet.usageMinutes", { minutes: 2 }],
      ["pet.usageSeconds", { seconds: 0 }],
    ]);
  });

  it("keeps friend codes to 12 capitals and digits", () => {
    expect(cleanCode("ab-cd ef12 3456 78")).toBe("ABCDEF123456");
  });

  it("titles a discovery in the UI language first, without hidden characters", () => {
    const discovery = { title_th: " \u202eพูด\u200b\n ครั้งแรก ", title_en: "First words" };
    expect(discoveryTitle(discovery, "TH")).toBe("พูด ครั้งแรก");
    expect(discoveryTitle(discovery, "en")).toBe("First words");
    expect(discoveryTitle({ title_th: "\u0007", title_en: "" }, "th")).toBe("");
    expect(discoveryTitle({ title_en: "x".repeat(120) }, "en")).toHaveLength(100);
  });

  it("notices growth of the same owner only, never on the first snapshot", () => {
    const watcher = new GrowthWatcher();
    const progress = (usage_count: number, level: number) => ({ usage_ms: 1_000, usage_count, level });
    expect(watcher.observe("a", progress(1, 1), true)).toBeUndefined();
    expect(watcher.observe("a", progress(1, 2), true)).toBeUndefined();
    expect(watcher.observe("a", progress(2, 2), true)).toEqual({ kind: "growth", level: 2, sequence: 1 });
    expect(watcher.observe("a", progress(3, 3), true)).toEqual({ kind: "level", level: 3, sequence: 2 });
    expect(watcher.observe("b", progress(9, 9), true)).toBeUndefined();
    expect(watcher.observe("b", progress(10, 9), false)).toBeUndefined();
    expect(watcher.observe("b", progress(11, 9), true)).toBeUndefined();
  });

  it("lets only the newest ticket of the current owner count", () => {
    const tracker = new OwnerTracker();
    tracker.switchTo("a");
    const first = tracker.begin()!;
    const second = tracker.begin()!;
    expect([tracker.isCurrent(first), tracker.isCurrent(second)]).toEqual([false, true]);
    tracker.switchTo("b");
    expect(tracker.isCurrent(second)).toBe(false);
    tracker.switchTo(null);
    expect(tracker.begin()).toBeNull();
  });
});
