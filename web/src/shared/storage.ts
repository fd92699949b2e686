// The pages' small values in the web view's local storage. Every read validates and
// falls back to the key's default; when the storage itself cannot be touched, reads give
// the defaults and writes are skipped.

export type ThemeChoice = "system" | "light" | "dark";
export type NotesSort = "edited" | "created" | "oldest" | "title";
export type FeedbackKind = "feedback" | "bug";

export interface UpdatePrompted {
  version: string;
  at: number;
}

export interface FeedbackDraft {
  kind: FeedbackKind;
  message: string;
  id: string;
}

export const STORAGE_KEYS = {
  theme: "olvo.theme",
  updateNotified: "mirn.updateNotified",
  updatePrompted: "mirn.updatePrompted",
  notesSort: "mirn.notes.sort",
  dailyGoal: "mirn.stats.dailyGoal",
  typingWpm: "mirn.stats.typingWpm",
  feedbackDraft: "mirn.feedback.draft",
} as const;

interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const NOWHERE: KeyValueStorage = {
  getItem: () => null,
  setItem: () => undefined,
  removeItem: () => undefined,
};

/** The page's local storage, or a storage that keeps nothing when touching it throws. */
export function storage(): KeyValueStorage {
  try {
    const local = globalThis.localStorage;
    if (!local) {
      return NOWHERE;
    }
    // Some web views hand out the object and refuse only its use.
    local.getItem(STORAGE_KEYS.theme);
    return local;
  } catch {
    return NOWHERE;
  }
}

function read(key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) {
      storage().removeItem(key);
    } else {
      storage().setItem(key, value);
    }
  } catch {
    // A full or refused storage only costs the remembered value.
  }
}

function oneOf<T extends string>(value: string | null, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function parseJson(text: string | null): unknown {
  if (text === null) {
    return undefined;
  }
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function wholeNumber(text: string | null): number | undefined {
  return text !== null && /^\d+$/.test(text) ? Number(text) : undefined;
}

export const THEMES: readonly ThemeChoice[] = ["system", "light", "dark"];
export const NOTES_SORTS: readonly NotesSort[] = ["edited", "created", "oldest", "title"];
export const GOAL_PRESETS = [0, 100, 300, 500, 1000, 2000] as const;
export const GOAL_RANGE = { min: 50, max: 10_000 } as const;
export const TYPING_SPEEDS = [20, 25, 30, 35, 40, 50, 60, 80] as const;
export const DEFAULT_TYPING_WPM = 35;

export function storedTheme(): ThemeChoice {
  return oneOf(read(STORAGE_KEYS.theme), THEMES, "system");
}
export function storeTheme(theme: ThemeChoice): void {
  write(STORAGE_KEYS.theme, theme);
}

export function updateNotified(): string | null {
  return read(STORAGE_KEYS.updateNotified);
}
export function storeUpdateNotified(version: string): void {
  write(STORAGE_KEYS.updateNotified, version);
}

export function updatePrompted(): UpdatePrompted | null {
  const value = parseJson(read(STORAGE_KEYS.updatePrompted)) as Partial<UpdatePrompted> | undefined;
  if (!value || typeof value !== "object" || typeof value.version !== "string" || typeof value.at !== "number") {
    return null;
  }
  return { version: value.version, at: value.at };
}
export function storeUpdatePrompted(record: UpdatePrompted): void {
  write(STORAGE_KEYS.updatePrompted, JSON.stringify(record));
}

export function notesSort(): NotesSort {
  return oneOf(read(STORAGE_KEYS.notesSort), NOTES_SORTS, "edited");
}
export function storeNotesSort(sort: NotesSort): void {
  write(STORAGE_KEYS.notesSort, sort);
}

/** A daily word goal typed or stored as text; 0 (no goal) for anything but a preset or a number in range. */
export function parseGoal(text: string | null | undefined): number {
  const goal = wholeNumber(text?.trim() ?? null);
  if (goal === undefined) {
    return 0;
  }
  const preset = (GOAL_PRESETS as readonly number[]).includes(goal);
  return preset || (goal >= GOAL_RANGE.min && goal <= GOAL_RANGE.max) ? goal : 0;
}

/** 0 means no goal. */
export function dailyGoal(): number {
  return parseGoal(read(STORAGE_KEYS.dailyGoal));
}
export function storeDailyGoal(goal: number): void {
  write(STORAGE_KEYS.dailyGoal, String(goal));
}

/** The stored text read as a number, so "80.0" is 80; anything but one of the speeds reads as 35. */
export function typingWpm(): number {
  const text = read(STORAGE_KEYS.typingWpm);
  const wpm = text === null ? Number.NaN : Number(text);
  return (TYPING_SPEEDS as readonly number[]).includes(wpm) ? wpm : DEFAULT_TYPING_WPM;
}
export function storeTypingWpm(wpm: number): void {
  write(STORAGE_KEYS.typingWpm, String(wpm));
}

export function feedbackDraft(): FeedbackDraft | null {
  const value = parseJson(read(STORAGE_KEYS.feedbackDraft)) as Partial<FeedbackDraft> | undefined;
  if (!value || typeof value !== "object") {
    return null;
  }
  const { kind, message, id } = value;
  if ((kind !== "feedback" && kind !== "bug") || typeof message !== "string" || typeof id !== "string") {
    return null;
  }
  if (message.trim() === "" || id === "") {
    return null;
  }
  return { kind, message, id };
}
/** A blank message removes the draft. */
export function storeFeedbackDraft(draft: FeedbackDraft): void {
  write(STORAGE_KEYS.feedbackDraft, draft.message.trim() === "" ? null : JSON.stringify(draft));
}
export function clearFeedbackDraft(): void {
  write(STORAGE_KEYS.feedbackDraft, null);
}

/**
 * Puts a recovery report into the feedback draft as a bug report, once: pressing the
 * report button again with the same counts leaves the draft as it is.
 */
export function mergeReportIntoDraft(report: string, newId: () => string = () => crypto.randomUUID()): FeedbackDraft {
  const text = report.trim();
  const raw = parseJson(read(STORAGE_KEYS.feedbackDraft)) as Partial<FeedbackDraft> | undefined;
  const oldId = raw && typeof raw === "object" && typeof raw.id === "string" && raw.id !== "" ? raw.id : undefined;
  const draft = feedbackDraft();
  let merged: FeedbackDraft;
  if (!draft) {
    merged = { kind: "bug", message: text, id: oldId ?? newId() };
  } else if (draft.message.includes(text)) {
    merged = { ...draft, kind: "bug" };
  } else {
    merged = { kind: "bug", message: `${draft.message.trimEnd()}\n\n${text}`, id: draft.id };
  }
  storeFeedbackDraft(merged);
  return merged;
}
