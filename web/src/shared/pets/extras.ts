// The page-wide store of downloaded pet extras: the web service's index (loaded once), the
// strips fetched from the extras store as data addresses, and the breeds whose chibi
// download this page already started. Nothing here outlives the page.
import { useSyncExternalStore } from "react";
import { commands } from "../ipc/commands";
import { chibiFiles, idleMoveFiles, parseExtrasIndex, STRIP_URL, type ExtrasIndex } from "./sprites";

// After a failed index load or chibi download, the next try waits, each time twice as long:
// offline, every render and every pet that shows would ask again.
const FIRST_PAUSE_MS = 30_000;
const LONGEST_PAUSE_MS = 30 * 60_000;
type Pause = { until: number; pause: number };

function nextPause(last: Pause | undefined): Pause {
  const pause = Math.min((last?.pause ?? FIRST_PAUSE_MS / 2) * 2, LONGEST_PAUSE_MS);
  return { until: Date.now() + pause, pause };
}

let index: ExtrasIndex | undefined;
let indexLoad: Promise<ExtrasIndex> | undefined;
let indexPause: Pause | undefined;
const strips = new Map<string, string>();
const chibiStarted = new Set<string>();
const chibiPause = new Map<string, Pause>();
const running = new Map<string, Promise<void>>();
const rerun = new Set<string>();
const listeners = new Set<() => void>();
let version = 0;

function changed(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * The index, loaded at most once per page; a failed load counts as empty and is tried again
 * at a use after its pause.
 */
export function loadExtrasIndex(): Promise<ExtrasIndex> {
  if (index !== undefined) return Promise.resolve(index);
  if (indexLoad === undefined && Date.now() < (indexPause?.until ?? 0)) return Promise.resolve({});
  indexLoad ??= commands
    .petExtrasIndex()
    .then((answer) => {
      if (answer.status !== "ok") throw new Error(answer.error);
      index = parseExtrasIndex(answer.data);
      indexPause = undefined;
      changed();
      return index;
    })
    .catch(() => {
      indexPause = nextPause(indexPause);
      return {} as ExtrasIndex;
    })
    .finally(() => {
      indexLoad = undefined;
    });
  return indexLoad;
}

export function cachedStrip(file: string): string | undefined {
  return strips.get(file);
}

/** Re-renders the caller whenever the index or the strip cache changes. */
export function useExtrasVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}

/** The index, re-rendering the component once it has arrived. */
export function useExtrasIndex(): ExtrasIndex {
  useExtrasVersion();
  if (index === undefined) void loadExtrasIndex();
  return index ?? {};
}

export function currentIndex(): ExtrasIndex {
  return index ?? {};
}

async function refreshOnce(breed: string): Promise<void> {
  const known = await loadExtrasIndex();
  const wanted = [...chibiFiles(breed, known), ...idleMoveFiles(breed, known)];
  const complete = await commands.petExtrasDownloaded();
  if (!complete.includes(breed)) {
    const present = new Set(await commands.petExtrasHave(breed));
    for (const file of wanted) {
      if (!present.has(file)) strips.delete(file);
    }
    return;
  }
  for (const file of wanted) {
    if (strips.has(file)) continue;
    try {
      const answer = await commands.petExtraStrip(breed, file);
      // Only a WebP data address may reach a style sheet. Each strip shows as soon as it is here.
      if (answer.status === "ok" && STRIP_URL.test(answer.data)) {
        strips.set(file, answer.data);
        changed();
      }
    } catch {
      // Fetched again at the next run.
    }
  }
}

/** Brings the breed's cached strips in line with the extras store; runs for one breed never overlap. */
export function refreshStrips(breed: string): Promise<void> {
  const current = running.get(breed);
  if (current) {
    rerun.add(breed);
    return current;
  }
  const run = refreshOnce(breed)
    .catch(() => undefined)
    .finally(() => {
      running.delete(breed);
      changed();
      if (rerun.delete(breed)) void refreshStrips(breed);
    });
  running.set(breed, run);
  return run;
}

function chibiFailed(breed: string): void {
  chibiStarted.delete(breed);
  chibiPause.set(breed, nextPause(chibiPause.get(breed)));
}

/**
 * Starts the chibi download of a breed once per page; after a failure a later player tries
 * again, each time after a longer pause.
 */
export async function downloadChibi(breed: string): Promise<void> {
  if (chibiStarted.has(breed) || Date.now() < (chibiPause.get(breed)?.until ?? 0)) return;
  chibiStarted.add(breed);
  try {
    const files = chibiFiles(breed, await loadExtrasIndex());
    const present = new Set(await commands.petExtrasHave(breed));
    if (files.length === 0 || files.every((file) => present.has(file))) return;
    const answer = await commands.petExtrasDownload(breed, files);
    if (answer.status === "ok") chibiPause.delete(breed);
    else chibiFailed(breed);
  } catch {
    chibiFailed(breed);
  }
}
