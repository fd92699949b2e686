// The pages' only way to the native core: typed hooks over the generated client and the
// generated event list. No page touches the bridge itself.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { TypedEvent } from "./ipc/events";
import { dictationKey, keyDisplayText } from "./keys";
import type { UnlistenFn } from "./services/event";
import { settingsStore, type SettingsStore } from "./settings/store";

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
  useEffect(run, deps);
  useEffect(() => () => void generation.current++, []);
  return { ...state, reload: run };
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
