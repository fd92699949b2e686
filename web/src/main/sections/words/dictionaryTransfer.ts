// Backing up the word list and reading an import into the editor. Nothing here reaches the
// account: a merge only changes the editor, which the user then saves.
import type { DictEntry } from "../../../shared/ipc/types";
import { formatFile, isRecord, listOf, parseJson, twoColumnCsv, utf8Bytes, withoutBom } from "./importText";
import { normalizeDictionary, wordKey, type ListCheck, type ListProblem } from "./wordList";

export const MAX_IMPORT_BYTES = 262_144;

export type DictionaryFormat = "json" | "csv";

export function backupText(list: readonly DictEntry[]): string {
  return formatFile("mirn-dictionary", "entries", [...list]);
}

const FORMAT = Symbol("format");

function elements(text: string, format: DictionaryFormat): unknown {
  if (format === "json") {
    const parsed = parseJson(text);
    const file = parsed === undefined ? null : listOf(parsed, "mirn-dictionary", "entries");
    return file ? file.list : FORMAT;
  }
  const rows = twoColumnCsv(text, ["term", "heard"]);
  if (!rows) {
    return FORMAT;
  }
  const entries = rows.map(([term, heard]) => ({ term, heard: heard === "" ? [] : parseJson(heard) }));
  return entries.some((entry) => entry.heard === undefined) ? FORMAT : entries;
}

function isEntry(value: unknown): value is DictEntry {
  if (!isRecord(value) || typeof value.term !== "string" || value.term.trim() === "") {
    return false;
  }
  return value.heard === undefined || (Array.isArray(value.heard) && value.heard.every((form) => typeof form === "string"));
}

/**
 * The imported list, cleaned. An import that repeats a word is refused with `duplicates`,
 * although cleaning alone would keep the first: the user would not see which forms went.
 */
export function readDictionaryImport(text: string, format: DictionaryFormat): ListCheck {
  if (utf8Bytes(text) > MAX_IMPORT_BYTES) {
    return { ok: false, code: "fileTooLarge" };
  }
  const list = elements(withoutBom(text), format);
  if (list === FORMAT) {
    return { ok: false, code: "format" };
  }
  if (!Array.isArray(list) || list.length === 0) {
    return { ok: false, code: "empty" };
  }
  if (!list.every(isEntry)) {
    return { ok: false, code: "format" };
  }
  for (const entry of list) {
    const alone = normalizeDictionary([entry]);
    if (!alone.ok) {
      return alone;
    }
  }
  const whole = normalizeDictionary(list);
  if (whole.ok && whole.list.length < list.length) {
    return { ok: false, code: "duplicates" };
  }
  return whole;
}

export type DictionaryMerge = { ok: true; list: DictEntry[]; added: number; matched: number } | { ok: false; code: ListProblem };

/** A word already in the editor keeps its spelling and gains the imported forms. */
export function mergeDictionary(current: readonly DictEntry[], imported: readonly DictEntry[]): DictionaryMerge {
  const mine = normalizeDictionary(current);
  if (!mine.ok) {
    return mine;
  }
  const theirs = normalizeDictionary(imported);
  if (!theirs.ok) {
    return theirs;
  }
  const merged = mine.list.map((entry) => ({ term: entry.term, heard: [...(entry.heard ?? [])] }));
  let matched = 0;
  for (const entry of theirs.list) {
    const same = merged.find((held) => wordKey(held.term) === wordKey(entry.term));
    if (same) {
      matched += 1;
      same.heard.push(...(entry.heard ?? []));
    } else {
      merged.push({ term: entry.term, heard: [...(entry.heard ?? [])] });
    }
  }
  const result = normalizeDictionary(merged);
  return result.ok ? { ok: true, list: result.list, added: result.list.length - mine.list.length, matched } : result;
}
