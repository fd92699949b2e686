import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  dailyGoal,
  feedbackDraft,
  mergeReportIntoDraft,
  notesSort,
  storedTheme,
  storeFeedbackDraft,
  storeTheme,
  typingWpm,
  updatePrompted,
} from "./storage";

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

describe("local storage keys", () => {
  it("read every stored text through its validation", () => {
    const rows: [string, string | null, () => unknown, unknown][] = [
      ["olvo.theme", "dark", storedTheme, "dark"],
      ["olvo.theme", "Dark", storedTheme, "system"],
      ["olvo.theme", "blue", storedTheme, "system"],
      ["olvo.theme", null, storedTheme, "system"],
      ["mirn.notes.sort", "title", notesSort, "title"],
      ["mirn.notes.sort", "newest", notesSort, "edited"],
      ["mirn.stats.dailyGoal", "75", dailyGoal, 75],
      ["mirn.stats.dailyGoal", "1000", dailyGoal, 1000],
      ["mirn.stats.dailyGoal", "0", dailyGoal, 0],
      ["mirn.stats.dailyGoal", "25", dailyGoal, 0],
      ["mirn.stats.dailyGoal", "12000", dailyGoal, 0],
      ["mirn.stats.dailyGoal", "100.5", dailyGoal, 0],
      ["mirn.stats.dailyGoal", "-60", dailyGoal, 0],
      ["mirn.stats.typingWpm", "45", typingWpm, 35],
      ["mirn.stats.typingWpm", "80", typingWpm, 80],
      ["mirn.stats.typingWpm", "80.0", typingWpm, 80],
      ["mirn.stats.typingWpm", "", typingWpm, 35],
      ["mirn.updatePrompted", '{"version":"4.1.0","at":1700000000000}', updatePrompted, { version: "4.1.0", at: 1700000000000 }],
      ["mirn.updatePrompted", '{"version":4,"at":1}', updatePrompted, null],
      ["mirn.updatePrompted", "not json", updatePrompted, null],
      ["mirn.feedback.draft", '{"kind":"bug","message":"  ","id":"a"}', feedbackDraft, null],
      ["mirn.feedback.draft", '{"kind":"idea","message":"hi","id":"a"}', feedbackDraft, null],
      ["mirn.feedback.draft", '{"kind":"feedback","message":"hi","id":""}', feedbackDraft, null],
      ["mirn.feedback.draft", '{"kind":"feedback","message":"hi","id":"a"}', feedbackDraft, { kind: "feedback", message: "hi", id: "a" }],
    ];
    for (const [key, stored, read, expected] of rows) {
      items.clear();
      if (stored !== null) {
        items.set(key, stored);
      }
      expect(read(), `${key} = ${stored}`).toEqual(expected);
    }
  });

  it("give the defaults and keep nothing when the storage refuses to be touched", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("SecurityError");
      },
      removeItem: () => undefined,
    });
    storeTheme("dark");
    expect(storedTheme()).toBe("system");
    expect(typingWpm()).toBe(35);
  });

  it("merge a recovery report into the feedback draft once, as a bug report", () => {
    const report = "  3 dictations are stuck  ";
    expect(mergeReportIntoDraft(report, () => "new-id")).toEqual({ kind: "bug", message: "3 dictations are stuck", id: "new-id" });
    expect(mergeReportIntoDraft(report, () => "other")).toEqual({ kind: "bug", message: "3 dictations are stuck", id: "new-id" });

    storeFeedbackDraft({ kind: "feedback", message: "The app is great  \n", id: "d1" });
    mergeReportIntoDraft(report);
    expect(JSON.parse(items.get("mirn.feedback.draft")!)).toEqual({
      kind: "bug",
      message: "The app is great\n\n3 dictations are stuck",
      id: "d1",
    });

    // A blank draft keeps its identifier.
    items.set("mirn.feedback.draft", '{"kind":"feedback","message":" ","id":"keep"}');
    expect(mergeReportIntoDraft(report, () => "fresh").id).toBe("keep");

    storeFeedbackDraft({ kind: "bug", message: "   ", id: "x" });
    expect(items.has("mirn.feedback.draft")).toBe(false);
  });
});
