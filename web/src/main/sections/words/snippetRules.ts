// The snippet editor's checks, import and export. They forecast the native store's own
// checks, so a list the editor accepts is one the store keeps.
import type { Snippet } from "../../../shared/ipc/types";
import { codePoints } from "./wordList";
import { formatFile, isRecord, listOf, parseJson, twoColumnCsv, utf8Bytes, withoutBom } from "./importText";
import { snippetKey } from "./snippetKey";

export const MAX_SNIPPETS = 100;
export const MAX_TRIGGER = 60;
export const MIN_KEY = 2;
export const MAX_TEXT = 4000;
export const MAX_IMPORT_BYTES = 524_288;

export type SnippetProblem = { code: "trigger" } | { code: "text" } | { code: "duplicate"; of: number };

export function isBlank(row: Snippet): boolean {
  return row.trigger.trim() === "" && row.text.trim() === "";
}

/** One problem or nothing per row; a duplicate names the earlier row that holds its key. */
export function snippetProblems(rows: readonly Snippet[]): (SnippetProblem | null)[] {
  const claimed = new Map<string, number>();
  return rows.map((row, index) => {
    if (isBlank(row)) {
      return null;
    }
    const trigger = row.trigger.trim();
    const key = snippetKey(trigger);
    if (codePoints(trigger) > MAX_TRIGGER || codePoints(key) < MIN_KEY) {
      return { code: "trigger" };
    }
    const text = codePoints(row.text.trim());
    if (text === 0 || text > MAX_TEXT) {
      return { code: "text" };
    }
    const earlier = claimed.get(key);
    if (earlier !== undefined) {
      return { code: "duplicate", of: earlier };
    }
    claimed.set(key, index);
    return null;
  });
}

export type SnippetFormat = "json" | "csv";

const trimmed = (rows: readonly Snippet[]): Snippet[] =>
  rows.filter((row) => !isBlank(row)).map((row) => ({ trigger: row.trigger.trim(), text: row.text.trim() }));

const quoted = (cell: string) => `"${cell.replaceAll('"', '""')}"`;

export function exportSnippets(rows: readonly Snippet[], format: SnippetFormat): string {
  const kept = trimmed(rows);
  if (format === "json") {
    return formatFile("mirn-snippets", "snippets", kept);
  }
  return ["trigger,text", ...kept.map((row) => `${quoted(row.trigger)},${quoted(row.text)}`)].join("\r\n");
}

export type SnippetImport =
  | { ok: true; rows: Snippet[] }
  | { ok: false; code: "fileTooLarge" | "format" | "empty" }
  | { ok: false; code: "row"; row: number; problem: SnippetProblem["code"] };

function elements(text: string, format: SnippetFormat): unknown {
  if (format === "csv") {
    return twoColumnCsv(text, ["trigger", "text"])?.map(([trigger, body]) => ({ trigger, text: body }));
  }
  return listOf(parseJson(text), "mirn-snippets", "snippets")?.list;
}

export function readSnippetImport(text: string, format: SnippetFormat): SnippetImport {
  if (utf8Bytes(text) > MAX_IMPORT_BYTES) {
    return { ok: false, code: "fileTooLarge" };
  }
  const list = elements(withoutBom(text), format);
  const valid = (item: unknown): item is Snippet =>
    isRecord(item) && typeof item.trigger === "string" && typeof item.text === "string";
  if (!Array.isArray(list) || !list.every(valid)) {
    return { ok: false, code: "format" };
  }
  const rows = list.map((item) => ({ trigger: item.trigger, text: item.text })).filter((row) => !isBlank(row));
  if (rows.length === 0) {
    return { ok: false, code: "empty" };
  }
  const problems = snippetProblems(rows);
  const first = problems.findIndex((problem) => problem !== null);
  if (first >= 0) {
    return { ok: false, code: "row", row: first + 1, problem: problems[first]!.code };
  }
  return { ok: true, rows: trimmed(rows) };
}

export type SnippetMerge =
  | { ok: true; rows: Snippet[]; added: number; same: number; kept: string[] }
  | { ok: false; code: "tooMany"; total: number };

/** Snippets already in the list are never overwritten: a different text is only reported. */
export function mergeSnippets(current: readonly Snippet[], imported: readonly Snippet[]): SnippetMerge {
  const rows = current.filter((row) => !isBlank(row));
  const byKey = new Map(rows.map((row) => [snippetKey(row.trigger.trim()), row]));
  let added = 0;
  let same = 0;
  const kept: string[] = [];
  for (const row of imported) {
    const key = snippetKey(row.trigger.trim());
    const existing = byKey.get(key);
    if (!existing) {
      rows.push(row);
      byKey.set(key, row);
      added += 1;
    } else if (existing.text.trim() === row.text.trim()) {
      same += 1;
    } else {
      kept.push(row.trigger);
    }
  }
  if (rows.length > MAX_SNIPPETS) {
    return { ok: false, code: "tooMany", total: rows.length };
  }
  return { ok: true, rows, added, same, kept };
}

/** Display cut of a matched text, in UTF-16 units. */
const TRY_TEXT_UNITS = 80;

export type TryVerdict = { kind: "match"; trigger: string; text: string } | { kind: "inside"; trigger: string } | { kind: "none" };

/** What saying `sentence` would paste, judged against the rows that would be saved. */
export function trySentence(rows: readonly Snippet[], sentence: string): TryVerdict | null {
  const typed = snippetKey(sentence);
  if (typed === "") {
    return null;
  }
  const problems = snippetProblems(rows);
  const candidates = rows
    .filter((row, index) => problems[index] === null && !isBlank(row))
    .map((row) => ({ trigger: row.trigger.trim(), text: row.text.trim(), key: snippetKey(row.trigger.trim()) }));
  const match = candidates.find((candidate) => candidate.key === typed);
  if (match) {
    return { kind: "match", trigger: match.trigger, text: match.text.slice(0, TRY_TEXT_UNITS) };
  }
  const inside = candidates.find((candidate) => typed.includes(candidate.key));
  return inside ? { kind: "inside", trigger: inside.trigger } : { kind: "none" };
}
