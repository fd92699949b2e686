// What the notes list and editor derive from a note's text: title, preview, time label,
// word count, the search hit in context, the order and the copy-all text. Limits count
// code points; the display cuts count UTF-16 units, as the list shows them.
import type { NoteError } from "../../../shared/ipc/codes";
import type { Note } from "../../../shared/ipc/types";
import type { NotesSort } from "../../../shared/storage";
import { dateLocale } from "../../../shared/i18n";
import { codePoints } from "../words/wordList";

export const MAX_NOTES = 100;
export const MAX_NOTE = 20_000;
const NEAR_LEFT = 1_000;
const TITLE_UNITS = 60;
const PREVIEW_UNITS = 90;
const CONTEXT_UNITS = 30;
const EDGE_UNITS = 10;

/** Whether a failed store call's code is the refusal named. */
export function isNoteError(code: unknown, which: NoteError): boolean {
  return code === which;
}

export type LimitState = "fine" | "near" | "over";

export function limitState(text: string): { state: LimitState; count: number } {
  const count = codePoints(text);
  if (count > MAX_NOTE) {
    return { state: "over", count };
  }
  return { state: MAX_NOTE - count <= NEAR_LEFT ? "near" : "fine", count };
}

const cut = (text: string, units: number) => (text.length > units ? `${text.slice(0, units)}…` : text);

function firstLine(text: string): { index: number; lines: string[] } {
  const lines = text.split(/\r\n|\r|\n/);
  return { index: lines.findIndex((line) => line.trim() !== ""), lines };
}

/** The first line that is not blank, or null for a note without one (shown as untitled). */
export function noteTitle(text: string): string | null {
  const { index, lines } = firstLine(text);
  return index < 0 ? null : cut(lines[index].trim(), TITLE_UNITS);
}

export function notePreview(text: string): string {
  const { index, lines } = firstLine(text);
  if (index < 0) {
    return "";
  }
  const rest = lines
    .slice(index + 1)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return cut(rest.join(" "), PREVIEW_UNITS);
}

type LabelKind = "time" | "dayTime" | "date";

const LABEL_OPTIONS: Record<LabelKind, Intl.DateTimeFormatOptions> = {
  time: { hour: "2-digit", minute: "2-digit" },
  dayTime: { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" },
  date: { day: "numeric", month: "short", year: "numeric" },
};

// Making a formatter costs far more than using one, and a list labels a hundred notes at once.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, kind: LabelKind): Intl.DateTimeFormat {
  const key = `${locale}|${kind}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(locale, LABEL_OPTIONS[kind]);
    formatters.set(key, found);
  }
  return found;
}

/** Today: the time only; this year: day, month and time; earlier: day, month and year. */
export function timeLabel(ms: number, now: number, language: string): string {
  const when = new Date(ms);
  if (!Number.isFinite(ms) || Number.isNaN(when.getTime())) {
    return "";
  }
  const today = new Date(now);
  let kind: LabelKind = "date";
  if (when.toDateString() === today.toDateString()) {
    kind = "time";
  } else if (when.getFullYear() === today.getFullYear()) {
    kind = "dayTime";
  }
  return formatter(dateLocale(language), kind).format(when);
}

export function wordCount(text: string, language: string): number {
  if (text.trim() === "") {
    return 0;
  }
  if (typeof Intl.Segmenter !== "function") {
    return text.trim().split(/\s+/).length;
  }
  let count = 0;
  for (const segment of new Intl.Segmenter(language, { granularity: "word" }).segment(text)) {
    if (segment.isWordLike) {
      count += 1;
    }
  }
  return count;
}

export const lowered = (text: string, language: string) => text.toLocaleLowerCase(language);

export interface Excerpt {
  before: string;
  hit: string;
  after: string;
}

/** A note's text as searched: white space collapsed, and its lower-cased form. */
export interface Searchable {
  flat: string;
  /** Null when lower-casing changes the length: offsets would not hold in the shown text. */
  low: string | null;
}

export function searchable(text: string, language: string): Searchable {
  const flat = text.replace(/\s+/g, " ").trim();
  const low = lowered(flat, language);
  return { flat, low: low.length === flat.length ? low : null };
}

/**
 * Up to 30 units on each side of the first hit, cut at a space near the window's edges.
 * `query` is already trimmed and lower-cased.
 */
export function excerptOf({ flat, low }: Searchable, query: string): Excerpt | null {
  const at = query === "" || low === null ? -1 : low.indexOf(query);
  if (at < 0) {
    return null;
  }
  const hitEnd = at + query.length;
  let start = Math.max(0, at - CONTEXT_UNITS);
  let end = Math.min(flat.length, hitEnd + CONTEXT_UNITS);
  if (start > 0) {
    const space = flat.indexOf(" ", start);
    if (space >= 0 && space < start + EDGE_UNITS && space < at) {
      start = space + 1;
    }
  }
  if (end < flat.length) {
    const space = flat.lastIndexOf(" ", end - 1);
    if (space >= hitEnd && space >= end - EDGE_UNITS) {
      end = space;
    }
  }
  return {
    before: `${start > 0 ? "…" : ""}${flat.slice(start, at)}`,
    hit: flat.slice(at, hitEnd),
    after: `${flat.slice(hitEnd, end)}${end < flat.length ? "…" : ""}`,
  };
}

export function searchExcerpt(text: string, query: string, language: string): Excerpt | null {
  return excerptOf(searchable(text, language), query);
}

/** Pinned first, then the chosen order; equal keys keep the store's order. */
export function sortNotes(notes: readonly Note[], order: NotesSort, language: string): Note[] {
  const collator = new Intl.Collator(language.startsWith("th") ? "th" : "en", { sensitivity: "base", numeric: true });
  const titles = new Map(notes.map((note) => [note.id, noteTitle(note.text)]));
  const byOrder = (a: Note, b: Note): number => {
    switch (order) {
      case "created":
        return b.created_at - a.created_at;
      case "oldest":
        return a.created_at - b.created_at;
      case "title": {
        const x = titles.get(a.id) ?? null;
        const y = titles.get(b.id) ?? null;
        if (x === null || y === null) {
          return (x === null ? 1 : 0) - (y === null ? 1 : 0);
        }
        return collator.compare(x, y);
      }
      default:
        return b.updated_at - a.updated_at;
    }
  };
  return [...notes].sort((a, b) => Number(b.pinned) - Number(a.pinned) || byOrder(a, b));
}

export const COPY_SEPARATOR = "\n\n— — —\n\n";

export function copyAllText(texts: readonly string[]): string {
  return texts
    .map((text) => text.trim())
    .filter((text) => text !== "")
    .join(COPY_SEPARATOR);
}

/** The copy's text: `suffix` at the end of the first line that is not blank. */
export function duplicateText(text: string, suffix: string): string {
  const lines = text.split("\n");
  const index = lines.findIndex((line) => line.trim() !== "");
  if (index < 0) {
    return text;
  }
  lines[index] = `${lines[index].trimEnd()}${suffix}`;
  return lines.join("\n");
}
