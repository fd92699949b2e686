import { describe, expect, it } from "vitest";
import type { Snippet } from "../../../shared/ipc/types";
import { exportSnippets, mergeSnippets, readSnippetImport, snippetProblems, trySentence } from "./snippetRules";

const s = (trigger: string, text = "t"): Snippet => ({ trigger, text });

describe("snippetProblems", () => {
  it.each([
    { name: "case, spaces and punctuation do not make a trigger new", rows: [s("My Email"), s(" my-email! ")], expected: [null, { code: "duplicate", of: 0 }] },
    { name: "a polite ending does not either", rows: [s("ที่อยู่"), s("ที่อยู่ ครับ"), s("ที่อยู่นะครับ")], expected: [null, { code: "duplicate", of: 0 }, { code: "duplicate", of: 0 }] },
    { name: "นะ alone is a trigger", rows: [s("นะ")], expected: [null] },
    { name: "punctuation only", rows: [s("?!")], expected: [{ code: "trigger" }] },
    { name: "a trigger of 61 code points", rows: [s("ก".repeat(61))], expected: [{ code: "trigger" }] },
    { name: "a trigger without text", rows: [s("hello", "  ")], expected: [{ code: "text" }] },
    { name: "a text of 4,001 code points", rows: [s("hello", "😀".repeat(4001))], expected: [{ code: "text" }] },
    { name: "4,000 emoji fit", rows: [s("hello", "😀".repeat(4000))], expected: [null] },
    { name: "a faulty row claims no key, a blank row is no problem", rows: [s("hello", ""), s(" ", " "), s("Hello")], expected: [{ code: "text" }, null, null] },
  ])("$name", ({ rows, expected }) => {
    expect(snippetProblems(rows)).toEqual(expected);
  });
});

describe("exporting and importing snippets", () => {
  const rows = [s(" addr ", ' He said "hi"\r\nthen left '), s(" ", ""), s("bank", "123, 456")];
  const stored = [s("addr", 'He said "hi"\r\nthen left'), s("bank", "123, 456")];

  it("writes CSV with a bare header, every cell quoted and CRLF between lines", () => {
    expect(exportSnippets(rows, "csv")).toBe('trigger,text\r\n"addr","He said ""hi""\r\nthen left"\r\n"bank","123, 456"');
  });

  it.each(["csv", "json"] as const)("reads its own %s export back equal", (format) => {
    expect(readSnippetImport(exportSnippets(rows, format), format)).toEqual({ ok: true, rows: stored });
  });

  it.each([
    { name: "a bare JSON list", format: "json", text: '[{"trigger":" hi ","text":" there ","x":1}]', expected: { ok: true, rows: [s("hi", "there")] } },
    { name: "a quoted header in any case, after a byte-order mark", format: "csv", text: '\uFEFF"Trigger", TEXT \nhi,there', expected: { ok: true, rows: [s("hi", "there")] } },
    { name: "version 2", format: "json", text: '{"format":"mirn-snippets","version":2,"snippets":[]}', expected: { ok: false, code: "format" } },
    { name: "another format", format: "json", text: '{"format":"mirn-dictionary","version":1,"snippets":[]}', expected: { ok: false, code: "format" } },
    { name: "a header with a third cell", format: "csv", text: "trigger,text,x\nhi,there,1", expected: { ok: false, code: "format" } },
    { name: "a row with one cell", format: "csv", text: "trigger,text\nhi", expected: { ok: false, code: "format" } },
    { name: "a text that is not text", format: "json", text: '[{"trigger":"hi","text":5}]', expected: { ok: false, code: "format" } },
    { name: "not JSON", format: "json", text: "trigger,text", expected: { ok: false, code: "format" } },
    { name: "only blank rows", format: "json", text: '[{"trigger":" ","text":""}]', expected: { ok: false, code: "empty" } },
    { name: "a repeated trigger", format: "json", text: '[{"trigger":"hi","text":"a"},{"trigger":"HI!","text":"b"}]', expected: { ok: false, code: "row", row: 2, problem: "duplicate" } },
    { name: "over 512 KiB of UTF-8", format: "json", text: "ก".repeat(174_763), expected: { ok: false, code: "fileTooLarge" } },
  ] as const)("$name", ({ text, format, expected }) => {
    expect(readSnippetImport(text, format)).toEqual(expected);
  });
});

describe("mergeSnippets", () => {
  it("adds new triggers, counts equal ones and keeps the list's text for a changed one", () => {
    const current = [s("addr", "Home"), s(" ", " "), s("bank", "123")];
    expect(mergeSnippets(current, [s("ADDR", " Home "), s("bank ครับ", "999"), s("mail", "a@b")])).toEqual({
      ok: true,
      rows: [s("addr", "Home"), s("bank", "123"), s("mail", "a@b")],
      added: 1,
      same: 1,
      kept: ["bank ครับ"],
    });
  });

  it("refuses to go over 100 snippets", () => {
    const current = Array.from({ length: 100 }, (_, i) => s(`row${i}`));
    expect(mergeSnippets(current, [s("new one")])).toEqual({ ok: false, code: "tooMany", total: 101 });
  });
});

describe("trySentence", () => {
  const rows = [s("bad", ""), s(" bank ", " 123-456 "), s("ที่อยู่", "ก".repeat(79) + "😀tail"), s("Bank!", "dup")];
  it.each([
    { name: "nothing that counts typed", sentence: " ?! ", expected: null },
    { name: "the trigger with a polite ending", sentence: "ที่อยู่ ครับ", expected: { kind: "match", trigger: "ที่อยู่", text: "ก".repeat(79) + "\uD83D" } },
    { name: "letter case and punctuation aside", sentence: "BANK.", expected: { kind: "match", trigger: "bank", text: "123-456" } },
    { name: "the trigger among other words", sentence: "send my bank please", expected: { kind: "inside", trigger: "bank" } },
    { name: "a faulty row never matches", sentence: "bad", expected: { kind: "none" } },
  ])("$name", ({ sentence, expected }) => {
    expect(trySentence(rows, sentence)).toEqual(expected);
  });
});
