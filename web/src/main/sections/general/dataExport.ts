import { DATA_EXPORT_ERROR_CODES, type DataExportError } from "../../../shared/ipc/codes";
import type { DataExportPreview } from "../../../shared/ipc/types";

export type ExportErrorCode = DataExportError;

export const HISTORY_LIMIT = 100;

const FINGERPRINT = /^[0-9a-f]{64}$/;

function count(value: unknown, max: number): boolean {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= max;
}

/**
 * The preview as the back end must send it; anything else counts as unreadable data, so
 * that a save never runs on counts the user was not shown correctly.
 */
export function checkedPreview(answer: unknown, includeHistory: boolean): DataExportPreview | null {
  if (typeof answer !== "object" || answer === null) {
    return null;
  }
  const p = answer as Record<string, unknown>;
  const ok =
    typeof p.fingerprint === "string" &&
    FINGERPRINT.test(p.fingerprint) &&
    count(p.notes, 100) &&
    count(p.snippets, 100) &&
    count(p.dictionary, 300) &&
    count(p.history, 100) &&
    p.historyLimit === HISTORY_LIMIT &&
    p.includeHistory === includeHistory &&
    typeof p.historyHasMore === "boolean" &&
    (includeHistory || (p.history === 0 && p.historyHasMore === false));
  return ok ? (answer as DataExportPreview) : null;
}

/** A refusal's code when the panel knows it, else the step's own fallback. */
export function exportErrorCode(error: unknown, fallback: ExportErrorCode): ExportErrorCode {
  return typeof error === "string" && (DATA_EXPORT_ERROR_CODES as readonly string[]).includes(error) ? (error as ExportErrorCode) : fallback;
}

/** Codes after which the preview no longer describes what would be written. */
export function dropsPreview(code: ExportErrorCode): boolean {
  return code === "changed" || code === "read" || code === "tooLarge" || code === "dictionaryUnavailable";
}
