import { describe, expect, it } from "vitest";
import { parseCsv } from "./csv";

describe("parseCsv", () => {
  it.each([
    {
      name: "a header, a CRLF line end and a quoted JSON array with doubled quotes",
      text: 'term,heard\r\nCanva,"[""แคนวา"",""คันวา""]"',
      expected: { ok: true, rows: [["term", "heard"], ["Canva", '["แคนวา","คันวา"]']] },
    },
    {
      name: "a quoted cell holds a comma, a quote and line breaks",
      text: 'a,"x, ""y""\r\nz\rw"\n',
      expected: { ok: true, rows: [["a", 'x, "y"\r\nz\rw']] },
    },
    { name: "a lone CR ends a row", text: "a\rb", expected: { ok: true, rows: [["a"], ["b"]] } },
    { name: "blank lines vanish, cells are not trimmed", text: "\n , \n\r\n a ,b\n,\n", expected: { ok: true, rows: [[" a ", "b"]] } },
    { name: "an empty quoted cell and an empty last cell", text: 'a,"",\n', expected: { ok: true, rows: [["a", "", ""]] } },
    { name: "no text", text: "", expected: { ok: true, rows: [] } },
    { name: "a quote inside an unquoted cell", text: 'ab"c",d', expected: { ok: false, code: "format" } },
    { name: "text directly after a closing quote", text: '"ab"c,d', expected: { ok: false, code: "format" } },
    { name: "a second quoted part in one cell", text: '"ab" "c"', expected: { ok: false, code: "format" } },
    { name: "an unterminated quote", text: 'a,"b\nc', expected: { ok: false, code: "format" } },
  ])("$name", ({ text, expected }) => {
    expect(parseCsv(text)).toEqual(expected);
  });
});
