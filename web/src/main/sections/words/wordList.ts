// The rules every place that changes the account's word list shares: cleaning, limits,
// one correction merged in, and the test that decides whether an undo may still run.
import type { DictEntry } from "../../../shared/ipc/types";

export const MAX_ENTRIES = 300;
export const MAX_TERM = 64;
export const MAX_HEARD = 10;
export const MIN_HEARD_LENGTH = 2;
export const MAX_HEARD_LENGTH = 64;

export type ListProblem =
  | "tooMany"
  | "termTooLong"
  | "heardTooMany"
  | "heardLength"
  | "badPair"
  | "wrongInCorrect"
  | "fileTooLarge"
  | "format"
  | "empty"
  | "duplicates"
  | "changed"
  | "saveFailed";

export type RowProblem = "noTerm" | "duplicate" | "termTooLong" | "heardTooMany" | "heardLength";

export type ListCheck = { ok: true; list: DictEntry[] } | { ok: false; code: ListProblem };

export interface EditorRow {
  term: string;
  heard: string[];
}

/** Limits count characters as the user sees them, not UTF-16 units. */
export function codePoints(text: string): number {
  let count = 0;
  for (const _ of text) {
    count += 1;
  }
  return count;
}

export function clean(text: string): string {
  return text.normalize("NFC").trim();
}

export function wordKey(text: string): string {
  return clean(text).toLowerCase();
}

export function splitHeard(text: string): string[] {
  return text
    .split(/[,،、]/u)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** Cleaned, empty forms dropped, the first of repeated forms kept. */
function cleanHeard(heard: readonly string[] | undefined): string[] {
  return [...new Set((heard ?? []).map(clean).filter((form) => form !== ""))];
}

function entryProblem(term: string, heard: readonly string[]): "termTooLong" | "heardTooMany" | "heardLength" | null {
  if (codePoints(term) > MAX_TERM) {
    return "termTooLong";
  }
  if (heard.length > MAX_HEARD) {
    return "heardTooMany";
  }
  const outside = (form: string) => codePoints(form) < MIN_HEARD_LENGTH || codePoints(form) > MAX_HEARD_LENGTH;
  return heard.some(outside) ? "heardLength" : null;
}

export function normalizeDictionary(list: readonly DictEntry[]): ListCheck {
  const taken = new Set<string>();
  const kept: DictEntry[] = [];
  for (const entry of list) {
    const term = clean(entry.term);
    const key = term.toLowerCase();
    // The first entry of a word wins; a later duplicate's forms are dropped, not merged.
    if (term === "" || taken.has(key)) {
      continue;
    }
    taken.add(key);
    const heard = cleanHeard(entry.heard);
    const problem = entryProblem(term, heard);
    if (problem) {
      return { ok: false, code: problem };
    }
    kept.push({ term, heard });
  }
  return kept.length > MAX_ENTRIES ? { ok: false, code: "tooMany" } : { ok: true, list: kept };
}

export function rowProblems(rows: readonly EditorRow[]): (RowProblem | null)[] {
  const taken = new Set<string>();
  return rows.map((row) => {
    const term = clean(row.term);
    const heard = cleanHeard(row.heard);
    if (term === "") {
      return heard.length > 0 ? "noTerm" : null;
    }
    const key = term.toLowerCase();
    if (taken.has(key)) {
      return "duplicate";
    }
    taken.add(key);
    return entryProblem(term, heard);
  });
}

/** The service wrote `wrong` where the user said `right`. */
export function addCorrection(list: readonly DictEntry[], wrong: string, right: string): ListCheck {
  const w = clean(wrong);
  const r = clean(right);
  const wKey = w.toLowerCase();
  const rKey = r.toLowerCase();
  if (w === "" || r === "" || wKey === rKey) {
    return { ok: false, code: "badPair" };
  }
  // Teaching that w means r would also rewrite every r already said right.
  if (rKey.includes(wKey)) {
    return { ok: false, code: "wrongInCorrect" };
  }
  const next = list
    .filter((entry) => wordKey(entry.term) !== wKey)
    .map((entry) => ({ term: entry.term, heard: (entry.heard ?? []).filter((form) => wordKey(form) !== wKey) }));
  const target = next.findIndex((entry) => wordKey(entry.term) === rKey);
  if (target >= 0) {
    next[target] = { term: r, heard: [...next[target].heard, w] };
  } else {
    next.push({ term: r, heard: [w] });
  }
  return normalizeDictionary(next);
}

export function sameDictionary(a: readonly DictEntry[], b: readonly DictEntry[]): boolean {
  const same = (x: readonly string[] = [], y: readonly string[] = []) =>
    x.length === y.length && x.every((form, index) => form === y[index]);
  return a.length === b.length && a.every((entry, index) => entry.term === b[index].term && same(entry.heard, b[index].heard));
}

/** Nothing when the account's list moved on since the correction: an undo never overwrites it. */
export function undoableList(
  previous: readonly DictEntry[],
  applied: readonly DictEntry[],
  current: readonly DictEntry[],
): ListCheck | null {
  return sameDictionary(applied, current) ? normalizeDictionary(previous) : null;
}
