import { describe, expect, it } from "vitest";
import type { DictEntry } from "../../../shared/ipc/types";
import { backupText, mergeDictionary, readDictionaryImport } from "./dictionaryTransfer";

describe("readDictionaryImport", () => {
  const list = [{ term: "Canva", heard: ["แคนวา", 'say "x", y'] }, { term: "mirn", heard: [] }];

  it("reads its own backup back equal", () => {
    expect(readDictionaryImport(backupText(list), "json")).toEqual({ ok: true, list });
  });

  it.each([
    { name: "a bare list, absent forms empty", format: "json", text: '[{"term":" Canva "}]', expected: { ok: true, list: [{ term: "Canva", heard: [] }] } },
    {
      name: "a CSV with Term, Heard and a quoted JSON list",
      format: "csv",
      text: 'Term, Heard\r\nCanva,"[""แคนวา""]"\r\nmirn,\r\n',
      expected: { ok: true, list: [{ term: "Canva", heard: ["แคนวา"] }, { term: "mirn", heard: [] }] },
    },
    { name: "version 2", format: "json", text: '{"format":"mirn-dictionary","version":2,"entries":[{"term":"a"}]}', expected: { ok: false, code: "format" } },
    { name: "a CSV row with three cells", format: "csv", text: "term,heard\na,,x", expected: { ok: false, code: "format" } },
    { name: "a heard cell that is not JSON", format: "csv", text: "term,heard\na,bb", expected: { ok: false, code: "format" } },
    { name: "forms that are not texts", format: "json", text: '[{"term":"a","heard":[1]}]', expected: { ok: false, code: "format" } },
    { name: "a blank term", format: "json", text: '[{"term":" "}]', expected: { ok: false, code: "format" } },
    { name: "a backup without its list", format: "json", text: '{"format":"mirn-dictionary","version":1}', expected: { ok: false, code: "empty" } },
    { name: "an empty list", format: "json", text: "[]", expected: { ok: false, code: "empty" } },
    { name: "a header alone", format: "csv", text: "term,heard\n", expected: { ok: false, code: "empty" } },
    { name: "one word twice", format: "json", text: '[{"term":"Canva"},{"term":"canva","heard":["xx"]}]', expected: { ok: false, code: "duplicates" } },
    { name: "a form of one code point", format: "json", text: '[{"term":"a","heard":["b"]}]', expected: { ok: false, code: "heardLength" } },
    { name: "over 256 KiB of UTF-8", format: "json", text: "ก".repeat(87_382), expected: { ok: false, code: "fileTooLarge" } },
  ] as const)("$name", ({ text, format, expected }) => {
    expect(readDictionaryImport(text, format)).toEqual(expected);
  });
});

describe("mergeDictionary", () => {
  it("keeps the editor's spelling, adds the imported forms and appends new words", () => {
    const current: DictEntry[] = [{ term: "canva", heard: ["คันวา"] }, { term: "x" }];
    const imported: DictEntry[] = [{ term: "Canva", heard: ["แคนวา", "คันวา"] }, { term: "mirn", heard: ["เมิร์น"] }];
    expect(mergeDictionary(current, imported)).toEqual({
      ok: true,
      list: [{ term: "canva", heard: ["คันวา", "แคนวา"] }, { term: "x", heard: [] }, { term: "mirn", heard: ["เมิร์น"] }],
      added: 1,
      matched: 1,
    });
  });

  it("fails when the merged forms pass the limit", () => {
    const forms = (from: number) => Array.from({ length: 6 }, (_, i) => `form${from + i}`);
    expect(mergeDictionary([{ term: "a", heard: forms(0) }], [{ term: "A", heard: forms(6) }])).toEqual({ ok: false, code: "heardTooMany" });
  });
});
