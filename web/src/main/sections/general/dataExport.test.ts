import { describe, expect, it } from "vitest";
import { checkedPreview, dropsPreview, exportErrorCode } from "./dataExport";

const GOOD = {
  fingerprint: "0123456789abcdef".repeat(4),
  notes: 3,
  snippets: 100,
  dictionary: 300,
  history: 0,
  historyLimit: 100,
  includeHistory: false,
  historyHasMore: false,
};

describe("the export preview", () => {
  it.each([
    { name: "a good preview", answer: GOOD, include: false, ok: true },
    { name: "with history", answer: { ...GOOD, includeHistory: true, history: 100, historyHasMore: true }, include: true, ok: true },
    { name: "upper-case fingerprint", answer: { ...GOOD, fingerprint: "0123456789ABCDEF".repeat(4) }, include: false, ok: false },
    { name: "short fingerprint", answer: { ...GOOD, fingerprint: "abc" }, include: false, ok: false },
    { name: "history limit not 100", answer: { ...GOOD, historyLimit: 50 }, include: false, ok: false },
    { name: "history counted without asking", answer: { ...GOOD, history: 1 }, include: false, ok: false },
    { name: "more history without asking", answer: { ...GOOD, historyHasMore: true }, include: false, ok: false },
    { name: "a different includeHistory", answer: GOOD, include: true, ok: false },
    { name: "too many notes", answer: { ...GOOD, notes: 101 }, include: false, ok: false },
    { name: "a fractional count", answer: { ...GOOD, snippets: 1.5 }, include: false, ok: false },
    { name: "too many dictionary entries", answer: { ...GOOD, dictionary: 301 }, include: false, ok: false },
    { name: "not an object", answer: "saved", include: false, ok: false },
  ])("$name", ({ answer, include, ok }) => {
    expect(checkedPreview(answer, include) !== null).toBe(ok);
  });
});

describe("export refusals", () => {
  it("keep known codes and fall back per step", () => {
    expect(exportErrorCode("exists", "write")).toBe("exists");
    expect(exportErrorCode("disk on fire", "write")).toBe("write");
    expect(exportErrorCode(new Error("x"), "read")).toBe("read");
    expect((["changed", "read", "tooLarge", "dictionaryUnavailable", "exists", "busy", "write"] as const).filter(dropsPreview)).toEqual([
      "changed",
      "read",
      "tooLarge",
      "dictionaryUnavailable",
    ]);
  });
});
