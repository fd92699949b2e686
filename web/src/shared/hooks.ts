// The pages' only way to the native core: typed hooks over the generated client and the
// generated event list. No page touches the bridge itself.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { Result } from "./ipc/commands";
import type { TypedEvent } from "./ipc/events";
import { dictationKey, keyDisplayText } from "./keys";
import type { UnlistenFn } from "./services/event";
import { settingsStore, type SettingsStore } from "./settings/store";
import { toast } from "./ui/toasts";

/**
 * Listens to a native event while the component is shown. Registration completes
 * asynchronously, so release waits for it; the newest handler is always the one called.
 */
export function useEvent<P>(event: TypedEvent<P>, handler: (payload: P) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const registration: Promise<UnlistenFn | undefined> = event
      .listen((received) => latest.current(received.payload))
      .catch((error: unknown) => {
        console.error(`Failed to listen to ${event.name}:`, error);
        return undefined;
      });
    return () => {
      void registration.then((unlisten) => unlisten?.());
    };
  }, [event]);
}

function subscribeVisibility(changed: () => void): () => void {
  document.addEventListener("visibilitychange", changed);
  return () => document.removeEventListener("visibilitychange", changed);
}

/**
 * Whether the page's window is on screen. A hidden window's page keeps no timer of its
 * own running: an app that lives in the menu bar all day must sleep while nobody looks.
 */
export function usePageVisible(): boolean {
  return useSyncExternalStore(subscribeVisibility, () => document.visibilityState === "visible");
}

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

function subscribeReducedMotion(changed: () => void): () => void {
  const query = window.matchMedia(REDUCED_MOTION);
  query.addEventListener("change", changed);
  return () => query.removeEventListener("change", changed);
}

/** The system's reduced-motion wish, followed while the page is open. */
export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReducedMotion, () => window.matchMedia(REDUCED_MOTION).matches);
}

/**
 * Runs `tick` every `ms` while `active` and the page is visible; the latest `tick` is
 * always the one called. With `catchUp`, the page coming back into view ticks at once.
 */
export function useVisibleInterval(active: boolean, ms: number, tick: () => void, catchUp = false): void {
  const visible = usePageVisible();
  const latest = useRef(tick);
  latest.current = tick;
  const wasHidden = useRef(false);
  useEffect(() => {
    if (!visible) {
      wasHidden.current = true;
      return undefined;
    }
    if (!active) return undefined;
    if (catchUp && wasHidden.current) latest.current();
    wasHidden.current = false;
    const timer = setInterval(() => latest.current(), ms);
    return () => clearInterval(timer);
  }, [active, ms, visible, catchUp]);
}

export interface CommandState<T> {
  value: T | undefined;
  error: unknown;
  loading: boolean;
  reload(): void;
}

/**
 * Runs a query command when the component shows and whenever `deps` change. An answer
 * that a newer call superseded is dropped, so a slow old answer never wins.
 */
export function useCommand<T>(call: () => Promise<T>, deps: readonly unknown[]): CommandState<T> {
  const [state, setState] = useState<{ value: T | undefined; error: unknown; loading: boolean }>({
    value: undefined,
    error: undefined,
    loading: true,
  });
  const generation = useRef(0);
  const latestCall = useRef(call);
  latestCall.current = call;
  const run = useCallback(() => {
    const mine = ++generation.current;
    setState((old) => ({ ...old, loading: true }));
    latestCall.current().then(
      (value) => mine === generation.current && setState({ value, error: undefined, loading: false }),
      (error: unknown) => mine === generation.current && setState((old) => ({ ...old, error, loading: false })),
    );
  }, []);
  // The caller names what the query depends on, as with useEffect itself.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(run, deps);
  useEffect(() => () => void generation.current++, []);
  return { ...state, reload: run };
}

export interface ActionOptions<A extends unknown[], T> {
  /** Runs with the answer of the newest call. */
  onSuccess?: (value: T, ...args: A) => void | Promise<void>;
  /**
   * Takes over a failure (maps a code to a catalogue text, changes the page). Without it a
   * failure shows an error toast: the native side's text as it came, or, for a failure
   * that carries no text, the catalogue's own in the page's language. An empty text means
   * cancelled and shows nothing.
   */
  onError?: (error: unknown) => void;
}

export interface ActionState<A extends unknown[]> {
  /** Never rejects, so handlers may start it with `void`. */
  run(...args: A): Promise<void>;
  pending: boolean;
  /** The newest call's failure; cleared when a call starts. */
  error: unknown;
}

function isEnvelope(answer: unknown): answer is Result<unknown, unknown> {
  const status = (answer as { status?: unknown } | null)?.status;
  return typeof answer === "object" && answer !== null && (status === "ok" || status === "error");
}

/**
 * Runs a command from a handler. Fallible commands fail through their envelope, plain ones
 * by rejecting. Only the newest call counts: an older answer, or one arriving after the
 * component went away, changes nothing and shows nothing.
 */
export function useAction<A extends unknown[], T>(
  action: (...args: A) => Promise<Result<T, unknown> | T>,
  options: ActionOptions<A, T> = {},
): ActionState<A> {
  const { t } = useTranslation();
  const [state, setState] = useState<{ pending: boolean; error: unknown }>({ pending: false, error: undefined });
  const generation = useRef(0);
  const latest = useRef({ action, options, t });
  latest.current = { action, options, t };
  useEffect(() => () => void generation.current++, []);

  const run = useCallback(async (...args: A): Promise<void> => {
    const mine = ++generation.current;
    setState({ pending: true, error: undefined });
    let outcome: { ok: true; value: T } | { ok: false; error: unknown };
    try {
      const answer = await latest.current.action(...args);
      if (!isEnvelope(answer)) {
        outcome = { ok: true, value: answer };
      } else if (answer.status === "ok") {
        outcome = { ok: true, value: answer.data as T };
      } else {
        outcome = { ok: false, error: answer.error };
      }
    } catch (error) {
      outcome = { ok: false, error };
    }
    if (mine !== generation.current) {
      return;
    }
    setState({ pending: false, error: outcome.ok ? undefined : outcome.error });
    const { options: current, t: translate } = latest.current;
    if (outcome.ok) {
      try {
        await current.onSuccess?.(outcome.value, ...args);
      } catch (error) {
        console.error("An action's follow-up failed:", error);
      }
    } else if (current.onError) {
      current.onError(outcome.error);
    } else if (typeof outcome.error === "string") {
      if (outcome.error !== "") {
        toast.error(outcome.error);
      }
    } else {
      const detail = outcome.error instanceof Error ? outcome.error.message : undefined;
      toast.error(translate("errors.actionFailed"), { description: detail });
    }
  }, []);
  return { ...state, run };
}

export type SettingsAccess = Omit<ReturnType<SettingsStore["getState"]>, "isUpdating"> &
  Pick<
    SettingsStore,
    | "getSetting"
    | "refreshSettings"
    | "refreshAudioDevices"
    | "refreshOutputDevices"
    | "playTestSound"
    | "checkCustomSounds"
    | "updateSetting"
    | "resetSetting"
    | "updateBinding"
    | "resetBinding"
    | "loadDefaultSettings"
    | "loadUpdateChecksLocked"
    | "initialize"
  > & { isUpdating: (key: string) => boolean; audioFeedbackEnabled: boolean };

/** The settings accessor; the first user while the store is loading starts its initialisation. */
export function useSettings(store: SettingsStore = settingsStore): SettingsAccess {
  const state = useSyncExternalStore(store.subscribe, store.getState);
  useEffect(() => {
    if (store.getState().isLoading) {
      void store.initialize();
    }
  }, [store]);
  return {
    ...state,
    isUpdating: store.isUpdatingKey,
    audioFeedbackEnabled: state.settings?.audio_feedback ?? false,
    getSetting: store.getSetting,
    refreshSettings: store.refreshSettings,
    refreshAudioDevices: store.refreshAudioDevices,
    refreshOutputDevices: store.refreshOutputDevices,
    playTestSound: store.playTestSound,
    checkCustomSounds: store.checkCustomSounds,
    updateSetting: store.updateSetting,
    resetSetting: store.resetSetting,
    updateBinding: store.updateBinding,
    resetBinding: store.resetBinding,
    loadDefaultSettings: store.loadDefaultSettings,
    loadUpdateChecksLocked: store.loadUpdateChecksLocked,
    initialize: store.initialize,
  };
}

/** The dictation key as stored and as the user reads it in the current language. */
export function useDictationKey(): { key: string; label: string } {
  const { settings } = useSettings();
  const { i18n } = useTranslation();
  const key = dictationKey(settings);
  return { key, label: keyDisplayText(key, i18n.language) };
}
