// The walking-pet section's rules, kept apart from the drawing so that each can be read
// against its table: which line explains the pet's state, what blocks a summon, how many
// minutes a pause has left, and how far the breed's extra actions are downloaded.
import { PET_SUMMON_REASON_CODES } from "../../../../shared/ipc/codes";
import type { PetRoamSettings, PetRoamStatus } from "../../../../shared/ipc/types";
import { CAT_BREEDS, DOG_BREEDS } from "../../../../shared/pets/sprites";

export type ChooserTab = "cats" | "dogs" | "cartoon";
export const CHOOSER_TABS: readonly ChooserTab[] = ["cats", "dogs", "cartoon"];
export const CARTOON_CHARACTERS = ["", "cat0", "cat1", "cat2", "cat3"] as const;
export const ROAM_MODES = ["calm", "office", "home", "wild"] as const;
export const PAUSE_MINUTES = [15, 30, 60] as const;

/**
 * The reasons whose own text the summon block shows: the summon's refusals and the page's
 * own "loading" before the pet's status is known; any other reads as "error".
 */
export const SUMMON_REASONS = ["loading", ...PET_SUMMON_REASON_CODES] as const;

/** The switch reads on only while the user wants the pet and nothing has put it to rest. */
export function switchedOn(record: PetRoamSettings, status: PetRoamStatus): boolean {
  return record.enabled && status.off !== "crash" && status.off !== "user";
}

/** The catalogue key of the line that explains why the pet is not out, or undefined. */
export function whyKey(record: PetRoamSettings, status: PetRoamStatus): string | undefined {
  if (status.off === "mdm") return "roam.why.mdm";
  if (!record.enabled) return undefined;
  if (status.off === "crash") return "roam.why.crash";
  if (status.off === "no_room" && status.no_room === "small") return "roam.why.small";
  if (status.roaming && status.hidden !== null && status.hidden !== "locked") return `roam.hidden.${status.hidden}`;
  return undefined;
}

/** What stops the summon button, or undefined when it may be pressed. */
export function summonBlocker(status: PetRoamStatus | undefined): string | undefined {
  if (status === undefined) return "loading";
  if (!status.supported) return "unsupported";
  if (status.off === "mdm") return "mdm";
  if (status.hidden !== null && status.hidden !== "tray") return status.hidden;
  return undefined;
}

export function summonReasonKey(reason: string): string {
  const known = (SUMMON_REASONS as readonly string[]).includes(reason);
  return `roam.summonReasons.${known ? reason : "error"}`;
}

export interface SummonAnswer {
  request_id: string;
  shown: boolean;
  reason: string | null;
}

/** The error a summon answer leaves behind: none when it showed the pet for this request. */
export function summonError(answer: unknown, requestId: string): string | undefined {
  const result = (typeof answer === "object" && answer !== null ? answer : {}) as Partial<SummonAnswer>;
  if (result.request_id === requestId && result.shown === true) return undefined;
  return typeof result.reason === "string" ? result.reason : "error";
}

const MINUTE = 60_000;
const PAUSE_BOUND = 90_000_000;

/** The pause deadline, when the status carries a usable one. */
export function pauseDeadline(status: PetRoamStatus): number | undefined {
  const at = status.snoozed_until_ms;
  return typeof at === "number" && Number.isSafeInteger(at) && at > 0 ? at : undefined;
}

/** Whole minutes left, rounded up; 0 without a deadline or beyond 25 hours. */
export function minutesLeft(deadline: number | undefined, now: number): number {
  if (deadline === undefined) return 0;
  const left = deadline - now;
  return left > 0 && left <= PAUSE_BOUND ? Math.ceil(left / MINUTE) : 0;
}

/** Milliseconds until the shown minute count changes. */
export function nextMinuteIn(deadline: number, now: number): number {
  const rest = (((deadline - now - 1) % MINUTE) + MINUTE) % MINUTE;
  return Math.max(1, rest + 1);
}

/** The tab shown before the user clicks one: the kind of the chosen breed, else the cartoons. */
export function openingTab(breed: string | undefined): ChooserTab {
  if (breed !== undefined && (CAT_BREEDS as readonly string[]).includes(breed)) return "cats";
  if (breed !== undefined && (DOG_BREEDS as readonly string[]).includes(breed)) return "dogs";
  return "cartoon";
}

export type ExtrasStatus =
  | { kind: "none" }
  | { kind: "get"; count: number; mb: number }
  | { kind: "new"; count: number }
  | { kind: "ready"; count: number };

/** The download's size in whole MB at 0.15 MB a file, halves upward, at least 1. */
export function megabytes(files: number): number {
  return Math.max(1, Math.round(files * 0.15));
}

export function extrasStatus(files: readonly string[], have: readonly string[]): ExtrasStatus {
  if (files.length === 0) return { kind: "none" };
  const present = new Set(have);
  const missing = files.filter((file) => !present.has(file)).length;
  if (missing === files.length) return { kind: "get", count: files.length, mb: megabytes(files.length) };
  if (missing > 0) return { kind: "new", count: missing };
  return { kind: "ready", count: files.length };
}
