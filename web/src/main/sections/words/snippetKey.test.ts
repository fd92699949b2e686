import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { snippetKey } from "./snippetKey";

// The native store's duplicate check reads this same table, so the editor's forecast and the
// service's refusal cannot drift apart.
const TABLE = resolve(import.meta.dirname, "../../../../test/snippet_keys.json");
const cases = JSON.parse(readFileSync(TABLE, "utf8")) as { name: string; text: string; key: string }[];

describe("snippetKey", () => {
  it.each(cases)("$name", ({ text, key }) => {
    expect(snippetKey(text)).toBe(key);
  });
});
