// Every emoji the catalogues and the pages use has a glyph in a font installed on this
// machine: a missing one shows as an empty box in the real shell.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, it } from "vitest";

const SOURCES = join(import.meta.dirname, "../../src");

function files(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return files(path);
    return /\.(json|tsx?)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it("finds a font with a glyph for every emoji in the catalogues and pages", () => {
  const used = new Map<number, string>();
  for (const file of files(SOURCES)) {
    for (const [picture] of readFileSync(file, "utf8").matchAll(/\p{Extended_Pictographic}/gu)) {
      const point = picture.codePointAt(0)!;
      if (!used.has(point)) used.set(point, file.slice(SOURCES.length + 1));
    }
  }
  expect(used.size).toBeGreaterThan(10);
  const missing = [...used]
    .filter(([point]) => execFileSync("fc-list", [`:charset=${point.toString(16)}`, "family"], { encoding: "utf8" }).trim() === "")
    .map(([point, file]) => `${String.fromCodePoint(point)} U+${point.toString(16).toUpperCase()} (${file})`);
  expect(missing).toEqual([]);
});
