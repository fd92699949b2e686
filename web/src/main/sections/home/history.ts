// What the history list shows of a row, and the small rules of its actions.
import type { HistoryEntry } from "../../../shared/ipc/types";

export const PAGE_SIZE = 30;
export const NOTE_MAX = 20_000;
export const RECOVERY_MARK = "mirn:recovery";
export const PARTIAL_MARK = "mirn:partial";

export function shownText(entry: HistoryEntry): string {
  return entry.post_processed_text ?? entry.transcription_text;
}

export function hasText(entry: HistoryEntry): boolean {
  return shownText(entry).trim() !== "";
}

/** The transcript before polishing, when polishing changed it. */
export function rawText(entry: HistoryEntry): string | undefined {
  const raw = entry.transcription_text;
  const polished = entry.post_processed_text;
  return entry.post_process_requested && raw.trim() !== "" && polished !== null && polished !== raw ? raw : undefined;
}

export function isPartial(entry: HistoryEntry): boolean {
  return entry.post_process_prompt === PARTIAL_MARK;
}

/** Today's local midnight in Unix seconds. */
export function todayStart(nowMs: number): number {
  const midnight = new Date(nowMs);
  midnight.setHours(0, 0, 0, 0);
  return Math.floor(midnight.getTime() / 1000);
}

export function inRange(entry: HistoryEntry, week: boolean, midnight: number): boolean {
  return week || entry.timestamp >= midnight;
}

/** The shown rows' texts, oldest first, for one paste into a document. */
export function copyAllText(rows: readonly HistoryEntry[]): { text: string; count: number } {
  const texts = rows
    .map((row) => shownText(row).trim())
    .filter((text) => text !== "")
    .reverse();
  return { text: texts.join("\n\n"), count: texts.length };
}

export interface Highlighted {
  text: string;
  mark: boolean;
}

/** The text cut at every case-insensitive occurrence of the query; whole when lower-casing would move offsets. */
export function highlightParts(text: string, query: string, locale: string): Highlighted[] {
  const needle = query.toLocaleLowerCase(locale);
  const haystack = text.toLocaleLowerCase(locale);
  if (needle === "" || haystack.length !== text.length || needle.length !== query.length) {
    return [{ text, mark: false }];
  }
  const parts: Highlighted[] = [];
  let from = 0;
  for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + needle.length)) {
    if (at > from) parts.push({ text: text.slice(from, at), mark: false });
    parts.push({ text: text.slice(at, at + needle.length), mark: true });
    from = at + needle.length;
  }
  if (from < text.length) parts.push({ text: text.slice(from), mark: false });
  return parts;
}

export interface Span {
  start: number;
  end: number;
}

export const collapseSpaces = (text: string) => text.replace(/\s+/g, " ");

/** The words selected between two offsets of the shown text, trimmed, with their span. */
export function selectedWords(text: string, start: number, end: number): { wrong: string; span: Span } | undefined {
  const from = Math.max(0, Math.min(start, end));
  const to = Math.min(text.length, Math.max(start, end));
  const slice = text.slice(from, to);
  const trimmed = slice.trim();
  if (trimmed === "") {
    return undefined;
  }
  const lead = slice.length - slice.trimStart().length;
  const spanStart = from + lead;
  return { wrong: collapseSpaces(trimmed), span: { start: spanStart, end: spanStart + trimmed.length } };
}

/** The shown text with the right word in the span, when the span still holds the wrong word. */
export function correctedText(text: string, span: Span | undefined, wrong: string, right: string): string | undefined {
  if (!span || collapseSpaces(text.slice(span.start, span.end)) !== wrong) {
    return undefined;
  }
  return text.slice(0, span.start) + right + text.slice(span.end);
}

