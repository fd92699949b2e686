// The buddy garden's rules: the service's error codes and what each drops, the owner
// tickets that keep a late answer from overwriting a newer view, the growth watcher that
// notices a buddy grow, and the texts built from the service's figures.
import type { PetGardenError } from "../../../../../shared/ipc/codes";
import type { MascotStyle, PetDiscovery, PetProgress, PetPublic, PetSnapshot } from "../../../../../shared/ipc/types";
import { paintedDrawing, sanitizeLook } from "../../../../../shared/mascot/look";

export type {
  PetBlocked,
  PetDiscovery,
  PetInvitation,
  PetProgress,
  PetPublic,
  PetSnapshot,
  PetSocial,
  PetWave,
} from "../../../../../shared/ipc/types";

export type ErrorGroup = "feature" | "other" | "signIn";

export const GARDEN_ERRORS = {
  pet_unavailable: "feature",
  pet_disabled: "feature",
  pet_verification_required: "feature",
  pet_invalid: "other",
  pet_limit: "other",
  suspended: "signIn",
  pet_network: "other",
  logged_out: "signIn",
  unauthorized: "signIn",
  pet_account_changed: "signIn",
} as const satisfies Record<PetGardenError, ErrorGroup>;
export type GardenError = PetGardenError;

/** A code the garden knows; any other error text counts as a network failure. */
export function gardenError(error: unknown): GardenError {
  return typeof error === "string" && Object.hasOwn(GARDEN_ERRORS, error) ? (error as GardenError) : "pet_network";
}

export function errorGroup(code: GardenError): ErrorGroup {
  return GARDEN_ERRORS[code];
}

/** The snapshot with its friend side emptied, as after a feature error. */
export function withoutFriends(snapshot: PetSnapshot): PetSnapshot {
  return {
    ...snapshot,
    social: { ...snapshot.social, code: null, friends: [], incoming: [], outgoing: [], waves: [], blocked: [] },
  };
}

export type Ticket = { owner: string; generation: number };

/** Hands out tickets; a ticket stays current until the owner changes or a newer start. */
export class OwnerTracker {
  private owner: string | null = null;
  private generation = 0;

  switchTo(owner: string | null): void {
    if (owner !== this.owner) {
      this.owner = owner;
      this.generation += 1;
    }
  }

  begin(): Ticket | null {
    if (this.owner === null) return null;
    this.generation += 1;
    return { owner: this.owner, generation: this.generation };
  }

  isCurrent(ticket: Ticket): boolean {
    return this.owner !== null && this.owner === ticket.owner && this.generation === ticket.generation;
  }

  invalidate(): void {
    this.generation += 1;
  }
}

export type MomentKind = "growth" | "level";
export interface Moment {
  kind: MomentKind;
  level: number;
  sequence: number;
}

function count(value: unknown, least: number): number | undefined {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= least ? value : undefined;
}

/** Notices a buddy that grew since the last snapshot of the same owner. */
export class GrowthWatcher {
  private owner: string | null = null;
  private last: { usage_ms: number; usage_count: number; level: number } | null = null;
  private counter = 0;

  reset(): void {
    this.owner = null;
    this.last = null;
  }

  observe(owner: string | null, progress: Partial<PetProgress> | undefined, visible: boolean): Moment | undefined {
    const usageMs = count(progress?.usage_ms, 0);
    const usageCount = count(progress?.usage_count, 0);
    const level = count(progress?.level, 1);
    if (!visible || owner === null || usageMs === undefined || usageCount === undefined || level === undefined) {
      this.reset();
      return undefined;
    }
    if (this.last === null || this.owner !== owner) {
      this.owner = owner;
      this.last = { usage_ms: usageMs, usage_count: usageCount, level };
      return undefined;
    }
    const grew = usageMs > this.last.usage_ms || usageCount > this.last.usage_count;
    const levelled = level > this.last.level;
    this.last = {
      usage_ms: Math.max(usageMs, this.last.usage_ms),
      usage_count: Math.max(usageCount, this.last.usage_count),
      level: Math.max(level, this.last.level),
    };
    if (!grew) return undefined;
    this.counter += 1;
    return { kind: levelled ? "level" : "growth", level: this.last.level, sequence: this.counter };
  }
}

export const GARDEN_OFF_MS = 600_000;
type GardenOff = { at: number; off: boolean };
let gardenOff: GardenOff | null = null;

/** Whether the service said "pet_disabled" less than ten minutes ago; shared by the whole page. */
export function rememberedGardenOff(now: number): boolean | undefined {
  return gardenOff !== null && now - gardenOff.at < GARDEN_OFF_MS ? gardenOff.off : undefined;
}

export function rememberGardenOff(now: number, off: boolean): void {
  gardenOff = { at: now, off };
}

/** The catalogue key and values of a usage time. */
export function usageText(usageMs: unknown): [string, Record<string, number>] {
  const s = typeof usageMs === "number" && Number.isFinite(usageMs) && usageMs >= 0 ? usageMs : 0;
  const n = Math.floor(s / 1000);
  if (s > 0 && s < 1000) return ["pet.usageUnderSecond", {}];
  if (n >= 60) {
    const minutes = Math.floor(n / 60);
    const seconds = n % 60;
    return seconds === 0 ? ["pet.usageMinutes", { minutes }] : ["pet.usageMinutesSeconds", { minutes, seconds }];
  }
  return ["pet.usageSeconds", { seconds: n }];
}

const UNSEEN: readonly (readonly [number, number])[] = [
  [0x0000, 0x001f], [0x007f, 0x009f], [0x200b, 0x200b], [0x200e, 0x200f], [0x202a, 0x202e], [0x2060, 0x206f], [0xfeff, 0xfeff],
];

function unseen(char: string): boolean {
  const point = char.codePointAt(0) ?? 0;
  return UNSEEN.some(([low, high]) => point >= low && point <= high);
}

function cleanTitle(value: unknown): string {
  if (typeof value !== "string") return "";
  const text = Array.from(value)
    .filter((char) => !unseen(char))
    .join("")
    .replace(/\s+/gu, " ")
    .trim();
  return Array.from(text).slice(0, 100).join("");
}

/** A discovery's title in the UI language first, the other language next; "" for none. */
export function discoveryTitle(discovery: Partial<PetDiscovery>, language: string): string {
  const thaiFirst = language.toLowerCase().startsWith("th");
  const order = thaiFirst ? [discovery.title_th, discovery.title_en] : [discovery.title_en, discovery.title_th];
  for (const candidate of order) {
    const title = cleanTitle(candidate);
    if (title !== "") return title;
  }
  return "";
}

/** Friend codes are 12 characters of A–Z and 0–9. */
export const CODE_LENGTH = 12;

export function cleanCode(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, CODE_LENGTH);
}

const THEMES = ["mic", "cat", "ghost", "bot", "custom"];

/** A pet's look and theme as the portrait draws it. */
export function petLook(pet: Pick<PetPublic, "name" | "buddy" | "style">): { theme: string; look: MascotStyle } {
  const look = sanitizeLook({ ...(pet.style ?? {}), name: pet.name });
  if (THEMES.includes(pet.buddy)) return { theme: pet.buddy, look };
  return { theme: paintedDrawing(look.pixels) ? "custom" : "mic", look };
}

/** The portrait's cell size: bigger buddies for higher levels, within bounds. */
export function portraitScale(level: unknown, small: boolean): number {
  const l = typeof level === "number" && Number.isFinite(level) ? level : 1;
  const o = Math.log2(Math.max(1, l));
  return small ? 2.8 + Math.min(0.6, 0.12 * o) : 4 + Math.min(1.8, 0.4 * o);
}

/** Day and short month of a service time in the UI language, or "" when it does not parse. */
export function dateText(value: unknown, locale: string): string {
  if (typeof value !== "string") return "";
  const at = Date.parse(value);
  if (Number.isNaN(at)) return "";
  return new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" }).format(at);
}
