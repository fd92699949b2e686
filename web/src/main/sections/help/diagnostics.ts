// The privacy-reduced troubleshooting record the Help page builds for the user to copy.
// Every field is reduced to a known word, a number or null, so that nothing the user
// typed, no path and no name can reach it.
import type { QueueStateCode } from "../../../shared/ipc/codes";

export interface DiagnosticsSources {
  /** The framework's application version; empty when it could not be read. */
  version: string;
  platform: string;
  osVersion: string;
  /** The web view's online flag, when it gives one. */
  online: boolean | undefined;
  /** Each source is undefined when reading it failed. */
  permissions: unknown;
  petStatus: unknown;
  retryQueue: unknown;
  /** Unix seconds. */
  nowSeconds: number;
}

export interface RecoverySummary {
  items: number;
  inFlight: number;
  failed: number;
  otherError: number;
  maxAttempts: number;
  oldestMinutes: number | null;
}

const PLATFORMS = ["macos", "windows", "linux"];
const MIC_STATES = ["granted", "denied", "not_determined", "restricted"];
const PET_REASONS = [
  "ready",
  "loading",
  "unsupported",
  "unavailable",
  "mdm",
  "locked",
  "mirror",
  "display",
  "fullscreen",
  "call",
  "recording",
  "no_room",
  "timeout",
  "save_failed",
];

// The queued states the summary counts apart; any other state counts as another error.
const COUNTED_STATES: Partial<Record<QueueStateCode, "inFlight" | "failed">> = {
  recording: "inFlight",
  processing: "inFlight",
  failed: "failed",
};

function record(value: unknown): Record<string, unknown> | undefined {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
}

function flag(value: unknown): boolean | null {
  return typeof value === "boolean" ? value : null;
}

export function recoverySummary(entries: unknown, nowSeconds: number): RecoverySummary | null {
  if (!Array.isArray(entries)) {
    return null;
  }
  const summary: RecoverySummary = { items: 0, inFlight: 0, failed: 0, otherError: 0, maxAttempts: 0, oldestMinutes: null };
  for (const entry of entries.map(record)) {
    if (!entry) {
      continue;
    }
    summary.items += 1;
    const error = entry.last_error;
    const counted = typeof error === "string" && Object.hasOwn(COUNTED_STATES, error) ? COUNTED_STATES[error as QueueStateCode] : undefined;
    if (counted !== undefined) {
      summary[counted] += 1;
    } else if (error !== null && error !== undefined) {
      summary.otherError += 1;
    }
    const attempts = Number.isSafeInteger(entry.attempts) ? (entry.attempts as number) : 0;
    summary.maxAttempts = Math.max(summary.maxAttempts, attempts);
    if (typeof entry.recorded_at === "number" && Number.isFinite(entry.recorded_at)) {
      const minutes = Math.max(0, Math.trunc((nowSeconds - entry.recorded_at) / 60));
      summary.oldestMinutes = Math.max(summary.oldestMinutes ?? 0, minutes);
    }
  }
  return summary;
}

/** The pet's reason by the summon button's rule. */
export function petReason(status: unknown): string {
  const pet = record(status);
  if (!pet) {
    return "loading";
  }
  if (pet.supported !== true) {
    return "unsupported";
  }
  if (pet.available === false) {
    return "unavailable";
  }
  if (pet.off === "mdm") {
    return "mdm";
  }
  if (typeof pet.hidden === "string" && pet.hidden !== "tray") {
    return pet.hidden;
  }
  return "ready";
}

function osMajor(version: string): number | "unknown" {
  return /^[0-9]+(\.[0-9]+)*$/.test(version) ? Number(version.split(".")[0]) : "unknown";
}

/** The record as the page shows and copies it: JSON, two-space indentation, fixed key order. */
export function diagnosticsText(sources: DiagnosticsSources): string {
  const report = record(sources.permissions);
  const reason = petReason(sources.petStatus);
  const diagnostics = {
    schema: 1,
    app: "mirn",
    version: /^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}$/.test(sources.version) ? sources.version : "unknown",
    platform: PLATFORMS.includes(sources.platform) ? sources.platform : "unknown",
    osMajor: osMajor(sources.osVersion),
    microphone: typeof report?.mic === "string" && MIC_STATES.includes(report.mic) ? report.mic : "unknown",
    accessibility: report ? flag(report.accessibility) : null,
    hotkeyReady: report ? flag(report.hotkey_ready) : null,
    deviceOnlineHint: sources.online ?? null,
    recovery: recoverySummary(sources.retryQueue, sources.nowSeconds),
    petReason: PET_REASONS.includes(reason) ? reason : "unknown",
  };
  return JSON.stringify(diagnostics, null, 2);
}
