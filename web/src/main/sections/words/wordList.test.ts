import { describe, expect, it } from "vitest";
import type { DictEntry } from "../../../shared/ipc/types";
import {
  addCorrection,
  normalizeDictionary,
  rowProblems,
  sameDictionary,
  splitHeard,
  undoableList,
  type EditorRow,
} from "./wordList";

const words = (count: number): DictEntry[] => Array.from({ length: count }, (_, i) => ({ term: `word${i}`, heard: [] }));
const forms = (count: number): string[] => Array.from({ length: count }, (_, i) => `form${i}`);

describe("splitHeard", () => {
  it.each([
    { name: "all three commas", text: " a, b،c、 d ", expected: ["a", "b", "c", "d"] },
    { name: "empty pieces dropped, repeats and short forms kept", text: ",x,, x ,", expected: ["x", "x"] },
    { name: "nothing typed", text: "  ", expected: [] },
  ])("$name", ({ text, expected }) => {
    expect(splitHeard(text)).toEqual(expected);
  });
});

describe("normalizeDictionary", () => {
  it.each([
    {
      name: "the first of one word wins, the later one's forms dropped",
      list: [{ term: "Canva", heard: ["แคนวา"] }, { term: " canva ", heard: ["แคนวาร์"] }],
      expected: { ok: true, list: [{ term: "Canva", heard: ["แคนวา"] }] },
    },
    {
      name: "cleaned to NFC and trimmed, empty and repeated forms dropped, absent forms empty",
      list: [{ term: " Cafe\u0301 ", heard: [" ab ", "", "ab", "AB"] }, { term: "  ", heard: ["zz"] }, { term: "x" }],
      expected: { ok: true, list: [{ term: "Café", heard: ["ab", "AB"] }, { term: "x", heard: [] }] },
    },
    { name: "a Thai form of two code points passes", list: [{ term: "ก้า", heard: ["ก้"] }], expected: { ok: true, list: [{ term: "ก้า", heard: ["ก้"] }] } },
    { name: "a form of one code point", list: [{ term: "ok", heard: ["k"] }], expected: { ok: false, code: "heardLength" } },
    { name: "a form of 65 code points", list: [{ term: "ok", heard: ["ก".repeat(65)] }], expected: { ok: false, code: "heardLength" } },
    { name: "a term of 65 code points", list: [{ term: "😀".repeat(65) }], expected: { ok: false, code: "termTooLong" } },
    { name: "64 emoji are 64 code points", list: [{ term: "😀".repeat(64) }], expected: { ok: true, list: [{ term: "😀".repeat(64), heard: [] }] } },
    { name: "eleven forms", list: [{ term: "ok", heard: forms(11) }], expected: { ok: false, code: "heardTooMany" } },
    { name: "the first failing entry decides", list: [{ term: "a".repeat(65), heard: ["k"] }, { term: "b", heard: ["k"] }], expected: { ok: false, code: "termTooLong" } },
    { name: "301 words", list: words(301), expected: { ok: false, code: "tooMany" } },
  ])("$name", ({ list, expected }) => {
    expect(normalizeDictionary(list)).toEqual(expected);
  });

  it("keeps 300 words, and a duplicate beyond them does not count", () => {
    const result = normalizeDictionary([...words(300), { term: "WORD0" }]);
    expect(result.ok && result.list.length).toBe(300);
  });

  it("leaves the caller's list as it was", () => {
    const list = [{ term: " a ", heard: [" bb "] }];
    normalizeDictionary(list);
    expect(list).toEqual([{ term: " a ", heard: [" bb "] }]);
  });
});

describe("rowProblems", () => {
  const row = (term: string, ...heard: string[]): EditorRow => ({ term, heard });
  it.each([
    { name: "a repeated word", rows: [row("Canva"), row(" canva ", "kk")], expected: [null, "duplicate"] },
    { name: "forms without a word, and a blank row", rows: [row(" ", "kk"), row("", " ")], expected: ["noTerm", null] },
    { name: "a duplicate does not claim its key again", rows: [row("a"), row("A"), row("b"), row("B")], expected: [null, "duplicate", null, "duplicate"] },
    { name: "a faulty row still claims its word", rows: [row("ok", "k"), row("OK")], expected: ["heardLength", "duplicate"] },
    { name: "limits", rows: [row("x".repeat(65)), row("y", ...forms(11)), row("z", "ก".repeat(65))], expected: ["termTooLong", "heardTooMany", "heardLength"] },
    { name: "repeated forms count once", rows: [row("w", ...forms(10), "form0")], expected: [null] },
  ])("$name", ({ rows, expected }) => {
    expect(rowProblems(rows)).toEqual(expected);
  });

  it("leaves the 300-word limit to saving", () => {
    expect(rowProblems(words(301).map((entry) => row(entry.term))).every((problem) => problem === null)).toBe(true);
  });
});

describe("addCorrection", () => {
  it.each([
    {
      name: "a Thai mishearing joins the word already there, which takes the new spelling",
      list: [{ term: "x", heard: [] }, { term: "canva", heard: ["คันวา"] }],
      wrong: " แคนวา ",
      right: "Canva",
      expected: { ok: true, list: [{ term: "x", heard: [] }, { term: "Canva", heard: ["คันวา", "แคนวา"] }] },
    },
    {
      name: "a new word goes at the end",
      list: [{ term: "x", heard: [] }],
      wrong: "แคนวา",
      right: "Canva",
      expected: { ok: true, list: [{ term: "x", heard: [] }, { term: "Canva", heard: ["แคนวา"] }] },
    },
    {
      name: "a wrong word that was a term loses its entry, and leaves every other entry's forms",
      list: [{ term: "Wrang", heard: ["rr"] }, { term: "y", heard: ["WRANG", "yy"] }],
      wrong: "wrang",
      right: "Right",
      expected: { ok: true, list: [{ term: "y", heard: ["yy"] }, { term: "Right", heard: ["wrang"] }] },
    },
    { name: "the wrong word inside the right one", list: [], wrong: "Can", right: "Canva", expected: { ok: false, code: "wrongInCorrect" } },
    { name: "the same word in other letter case", list: [], wrong: "canva", right: "Canva", expected: { ok: false, code: "badPair" } },
    { name: "an empty wrong word", list: [], wrong: " ", right: "Canva", expected: { ok: false, code: "badPair" } },
    { name: "a wrong word of one code point", list: [], wrong: "k", right: "Canva", expected: { ok: false, code: "heardLength" } },
    { name: "a new word beyond 300", list: words(300), wrong: "แคนวา", right: "Canva", expected: { ok: false, code: "tooMany" } },
  ])("$name", ({ list, wrong, right, expected }) => {
    expect(addCorrection(list, wrong, right)).toEqual(expected);
  });
});

describe("sameDictionary and undoableList", () => {
  const before = [{ term: "a" }];
  const applied = [{ term: "a", heard: [] }, { term: "Canva", heard: ["แคนวา"] }];
  it.each([
    { name: "absent forms equal empty ones", a: [{ term: "a" }], b: [{ term: "a", heard: [] }], expected: true },
    { name: "text compared exactly", a: [{ term: "a" }], b: [{ term: "A" }], expected: false },
    { name: "order of forms counts", a: [{ term: "a", heard: ["x", "y"] }], b: [{ term: "a", heard: ["y", "x"] }], expected: false },
    { name: "length counts", a: [{ term: "a" }], b: [], expected: false },
  ])("$name", ({ a, b, expected }) => {
    expect(sameDictionary(a, b)).toBe(expected);
  });

  it("restores the list from before only while the account still holds the applied one", () => {
    expect(undoableList(before, applied, applied)).toEqual({ ok: true, list: [{ term: "a", heard: [] }] });
    expect(undoableList(before, applied, [...applied, { term: "new" }])).toBeNull();
  });
});
