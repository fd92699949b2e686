import { describe, expect, it } from "vitest";
import type { Note } from "../../../shared/ipc/types";
import { copyAllText, duplicateText, limitState, notePreview, noteTitle, searchExcerpt, sortNotes, timeLabel, wordCount } from "./noteText";

describe("title and preview", () => {
  it.each([
    { name: "first non-blank line, trimmed", text: "\n  \n  Shopping  \n eggs \n\n milk ", title: "Shopping", preview: "eggs milk" },
    { name: "no line with text", text: " \n\t\n", title: null, preview: "" },
    { name: "title cut at 60 units", text: `${"ก".repeat(61)}\nx`, title: `${"ก".repeat(60)}…`, preview: "x" },
    { name: "preview cut at 90 units", text: `t\n${"a".repeat(50)}\n${"b".repeat(50)}`, title: "t", preview: `${"a".repeat(50)} ${"b".repeat(39)}…` },
  ])("$name", ({ text, title, preview }) => {
    expect(noteTitle(text)).toBe(title);
    expect(notePreview(text)).toBe(preview);
  });
});

describe("the limit", () => {
  it.each([
    { name: "1,001 left", text: "x".repeat(18_999), state: "fine" },
    { name: "1,000 left", text: "x".repeat(19_000), state: "near" },
    { name: "at the limit, in code points not units", text: "😀".repeat(20_000), state: "near" },
    { name: "one over", text: "ก".repeat(20_001), state: "over" },
  ])("$name", ({ text, state }) => {
    expect(limitState(text).state).toBe(state);
  });
});

describe("searchExcerpt", () => {
  const long =
    "The quick brown fox jumps over the lazy dog and then the dog wakes up, barks loudly at the fox which runs away into the deep dark forest";
  it.each([
    {
      name: "a hit in the middle of a paragraph, cut at spaces near both edges",
      text: long,
      query: "barks",
      expected: { before: "…and then the dog wakes up, ", hit: "barks", after: " loudly at the fox which runs…" },
    },
    {
      name: "white space collapsed, a hit near the start keeps the text's start",
      text: "Call\n\n  MOM   today",
      query: "mom",
      expected: { before: "Call ", hit: "MOM", after: " today" },
    },
    { name: "no hit", text: "abc", query: "x", expected: null },
    { name: "lower-casing changes the length", text: "İstanbul İzmir", query: "izmir", expected: null },
  ])("$name", ({ text, query, expected }) => {
    expect(searchExcerpt(text, query, "en")).toEqual(expected);
  });
});

describe("sortNotes", () => {
  const note = (id: string, text: string, created: number, updated: number, pinned = false): Note => ({
    id,
    text,
    pinned,
    created_at: created,
    updated_at: updated,
  });
  const notes = [
    note("a", "banana 10", 1, 6),
    note("b", "  \n ", 2, 5),
    note("c", "Banana 9", 3, 4),
    note("d", "apple", 4, 3, true),
    note("e", "cherry", 5, 2),
  ];
  it.each([
    { order: "edited", expected: ["d", "a", "b", "c", "e"] },
    { order: "created", expected: ["d", "e", "c", "b", "a"] },
    { order: "oldest", expected: ["d", "a", "b", "c", "e"] },
    { order: "title", expected: ["d", "c", "a", "e", "b"] },
  ] as const)("pinned first, then $order", ({ order, expected }) => {
    expect(sortNotes(notes, order, "en").map((n) => n.id)).toEqual(expected);
  });
});

describe("texts made from notes", () => {
  it("copies listed texts trimmed, blank ones dropped, between separator lines", () => {
    expect(copyAllText([" one ", "  ", "two\n"])).toBe("one\n\n— — —\n\ntwo");
  });

  it.each([
    { name: "suffix after the first non-blank line, its trailing space removed", text: "\n Title  \nbody", expected: "\n Title (copy)\nbody" },
    { name: "a one-line note", text: "โน้ต", expected: "โน้ต (copy)" },
  ])("$name", ({ text, expected }) => {
    expect(duplicateText(text, " (copy)")).toBe(expected);
  });

  it("counts Thai words with the word segmenter, and nothing in a blank text", () => {
    expect(wordCount("สวัสดีครับ hello world", "th")).toBeGreaterThanOrEqual(3);
    expect(wordCount(" \n ", "th")).toBe(0);
  });

  it("labels times by day: today, this year, another year", () => {
    process.env.TZ = "Asia/Bangkok";
    const now = Date.parse("2026-01-15T09:00:00+07:00");
    expect(timeLabel(Date.parse("2026-01-15T07:05:00+07:00"), now, "en")).toBe("07:05");
    expect(timeLabel(Date.parse("2026-01-03T18:30:00+07:00"), now, "en")).toBe("3 Jan, 18:30");
    expect(timeLabel(Date.parse("2025-12-31T18:30:00+07:00"), now, "en")).toBe("31 Dec 2025");
    expect(timeLabel(Date.parse("2025-12-31T18:30:00+07:00"), now, "th")).toBe("31 ธ.ค. 2025");
    expect(timeLabel(Number.NaN, now, "en")).toBe("");
  });
});
