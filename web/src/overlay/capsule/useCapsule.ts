// The capsule's state, built only from the native side's events. Each show is numbered: its
// settings read and its "shown" land only when no hide or newer show came in meanwhile.
import { useCallback, useEffect, useRef, useState } from "react";
import { syncLanguage } from "../../shared/i18n";
import { commands } from "../../shared/ipc/commands";
import { events, plainEvents } from "../../shared/ipc/events";
import type { AppSettings, MascotStyle } from "../../shared/ipc/types";
import { DEFAULT_LOOK, resolvedTheme } from "../../shared/mascot/look";
import type { MoveDirector } from "../../shared/mascot/moves/director";
import { capsuleBreed } from "../../shared/pets/sprites";
import { useFeed, type OverlayFeed } from "../feed";
import { LevelMeter } from "./levels";

// The capsule never waits on a failure: a lost answer reads as none. Its own generation
// counter drops answers a newer show or hide superseded.
async function orNull<T>(call: Promise<T>): Promise<T | null> {
  try {
    return await call;
  } catch {
    return null;
  }
}

export interface CapsuleState {
  shown: boolean;
  mode: string;
  ready: boolean;
  committed: string;
  tentative: string;
  phase: "listening" | "working";
  workKind: "transcribing" | "polishing";
  notice: string;
  /** Seconds left of the recording once its limit nears; the hint line shows meanwhile. */
  limit: number | null;
  locked: boolean;
  dictationKey: string;
  offline: boolean;
  elapsed: number;
  streamingCount: number;
  position: "top" | "bottom";
  mascotSetting: string;
  look: MascotStyle;
  capsulePet: string | undefined;
  petStyle: string;
  doneText: string | null;
  copyOffer: [string, boolean] | null;
  copied: boolean;
  folded: boolean;
  wake: 0 | 1 | 2;
  showCount: number;
  feature: string | null;
  /** The theme the director was last shown, null for "classic". */
  directorTheme: string | null;
  /** Counts the director's shows: each one forgets its scene, which the card then tells it again. */
  directorShows: number;
}

const INITIAL: CapsuleState = {
  shown: false, mode: "recording", ready: false, committed: "",
  tentative: "", phase: "listening", workKind: "transcribing", notice: "", limit: null, locked: false,
  dictationKey: "option_right", offline: false, elapsed: 0, streamingCount: 0, position: "bottom", mascotSetting: "mic",
  look: DEFAULT_LOOK, capsulePet: undefined, petStyle: "", doneText: null, copyOffer: null, copied: false, folded: false,
  wake: 0, showCount: 0, feature: null, directorTheme: null, directorShows: 0,
};

function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function reducedMotion(): boolean {
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** What a settings record changes in the capsule, and how the director is shown. */
function fromSettings(settings: AppSettings, director: MoveDirector): { patch: Partial<CapsuleState>; theme: string | null } {
  const look = settings.mascot_style ?? DEFAULT_LOOK;
  const mascotSetting = settings.overlay_mascot ?? "mic";
  const patch: Partial<CapsuleState> = {
    position: settings.overlay_position === "top" ? "top" : "bottom",
    mascotSetting,
    look,
    capsulePet: capsuleBreed(settings.pet_roam),
    petStyle: settings.pet_roam?.style ?? "",
    dictationKey: settings.bindings?.transcribe?.current_binding ?? "option_right",
  };
  const theme = resolvedTheme(mascotSetting, look);
  if (theme === "classic") return { patch, theme: null };
  const now = new Date();
  const today = localDate(now);
  const progress = settings.buddy_progress;
  const lastDay = typeof progress?.last_day === "string" ? progress.last_day : "";
  const days = (progress?.days ?? 0) + (lastDay !== today ? 1 : 0);
  const seen = progress?.seen?.[theme];
  director.show({
    base: theme,
    mood: settings.buddy_mood ?? "normal",
    reduced: reducedMotion(),
    days,
    seen: Array.isArray(seen) ? seen : [],
    firstOfDay: lastDay !== today,
    hour: now.getHours(),
    month: now.getMonth() + 1,
    day: now.getDate(),
  });
  return { patch, theme };
}

/** How long a hidden card fades out: the native side orders the window out this much later. */
export const LEAVING_MS = 300;

export interface Capsule {
  state: CapsuleState;
  /** The card as it was at the hide, while it fades out; null otherwise. */
  leaving: CapsuleState | null;
  /** The smoothed levels, the voice and the talking mouth; they change without a render. */
  meter: LevelMeter;
  setCopied(): void;
}

/** `onShow` runs first thing at every show (the pet stage gives way). */
export function useCapsule(feed: OverlayFeed, director: MoveDirector, onShow: () => void): Capsule {
  const [state, setState] = useState<CapsuleState>(INITIAL);
  const patch = useCallback((change: Partial<CapsuleState> | ((s: CapsuleState) => Partial<CapsuleState>)) => {
    setState((s) => ({ ...s, ...(typeof change === "function" ? change(s) : change) }));
  }, []);
  const generation = useRef(0);
  const [meter] = useState(() => new LevelMeter());
  const wakeTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const [leaving, setLeaving] = useState<CapsuleState | null>(null);
  const leavingTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const stopLeaving = useCallback(() => {
    clearTimeout(leavingTimer.current);
    setLeaving(null);
  }, []);
  useEffect(() => () => clearTimeout(leavingTimer.current), []);
  const showListener = useRef(onShow);
  showListener.current = onShow;

  const stopWake = useCallback(() => {
    for (const timer of wakeTimers.current) clearTimeout(timer);
    wakeTimers.current = [];
  }, []);
  useEffect(() => stopWake, [stopWake]);

  useFeed(feed, plainEvents.showOverlay, (mode) => {
    const mine = ++generation.current;
    stopLeaving();
    showListener.current();
    const fresh = mode === "recording" || mode === "streaming";
    if (fresh) {
      stopWake();
      meter.reset();
    }
    patch((s) => ({
      doneText: null,
      folded: false,
      showCount: s.showCount + 1,
      ...(fresh
        ? { wake: 0, limit: null, copyOffer: null, copied: false, ready: false, committed: "", tentative: "" }
        : {}),
    }));
    void (async () => {
      await orNull(syncLanguage());
      if (mine !== generation.current) return;
      const answer = await orNull(commands.getAppSettings());
      if (mine !== generation.current) return;
      if (answer?.status === "ok") {
        const { patch: read, theme } = fromSettings(answer.data, director);
        patch((s) => ({ ...read, directorTheme: theme, directorShows: s.directorShows + (theme === null ? 0 : 1) }));
      }
      patch((s) => ({
        mode,
        shown: true,
        ...(fresh ? { feature: null } : {}),
        ...(mode === "streaming"
          ? { phase: "listening", workKind: "transcribing", elapsed: 0, streamingCount: s.streamingCount + 1 }
          : {}),
      }));
    })();
  });

  useFeed(feed, plainEvents.hideOverlay, () => {
    generation.current += 1;
    if (director.freshRare()) void orNull(commands.petRoamNote("rare"));
    const ids = director.takeSeen();
    if (ids.length > 0 && state.directorTheme !== null) {
      void orNull(commands.recordBuddyMoves(state.directorTheme, ids));
    }
    stopWake();
    if (state.shown) {
      clearTimeout(leavingTimer.current);
      setLeaving(state);
      leavingTimer.current = setTimeout(() => setLeaving(null), LEAVING_MS);
    }
    patch({ shown: false, ready: false, doneText: null, copyOffer: null, copied: false, folded: false, wake: 0 });
  });

  useFeed(feed, plainEvents.overlayNotice, (text) => patch({ notice: text ?? "" }));
  useFeed(feed, plainEvents.overlayCopy, (offer) => patch({ copyOffer: Array.isArray(offer) ? offer : null, copied: false }));
  useFeed(feed, plainEvents.overlayFold, () => patch({ folded: true }));
  useFeed(feed, plainEvents.overlayLock, (on) => patch({ locked: on === true }));
  useFeed(feed, plainEvents.overlayOffline, (on) => patch({ offline: on === true }));
  useFeed(feed, plainEvents.overlayFeature, (word) => patch({ feature: word ?? null }));
  useFeed(feed, plainEvents.overlayDone, (text) => patch({ doneText: text ?? "" }));
  useFeed(feed, plainEvents.recordingReady, () => {
    stopWake();
    patch({ elapsed: 0, ready: true, wake: 2 });
    wakeTimers.current = [setTimeout(() => patch({ wake: 1 }), 420), setTimeout(() => patch({ wake: 0 }), 600)];
  });
  // No render here: the bars and the buddy read the meter themselves.
  useFeed(feed, plainEvents.micLevel, (levels) => director.level(meter.push(levels)));
  useFeed(feed, events.streamTextEvent, (text) => patch({ committed: text.committed, tentative: text.tentative }));
  useFeed(feed, events.streamPhaseEvent, (event) => patch((s) => ({ phase: event.phase, workKind: event.kind ?? s.workKind })));
  useFeed(feed, events.recordingLimitEvent, (event) => patch({ limit: event.remaining_s }));

  // The live card's timer runs while it listens.
  const ticking = state.shown && state.mode === "streaming" && state.ready;
  useEffect(() => {
    if (!ticking) return;
    const timer = setInterval(() => patch((s) => ({ elapsed: s.elapsed + 1 })), 1000);
    return () => clearInterval(timer);
  }, [ticking, patch]);

  return {
    state,
    leaving,
    meter,
    setCopied: useCallback(() => patch({ copied: true }), [patch]),
  };
}
