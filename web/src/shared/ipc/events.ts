// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
import { emit, listen, once, type EventHandler, type UnlistenFn } from "../services/event";
import type * as T from "./types";

export interface TypedEvent<P> {
  readonly name: string;
  listen(handler: EventHandler<P>): Promise<UnlistenFn>;
  once(handler: EventHandler<P>): Promise<UnlistenFn>;
  emit(payload: P): Promise<void>;
}

function typed<P>(name: string): TypedEvent<P> {
  return {
    name,
    listen: (handler) => listen<P>(name, handler),
    once: (handler) => once<P>(name, handler),
    emit: (payload) => emit(name, payload),
  };
}

/** The typed events, keyed by payload type in lower camel case. */
export const events = {
  axStateEvent: typed<T.AxStateEvent>("ax-state-event"),
  historyUpdatePayload: typed<T.HistoryUpdatePayload>("history-update-payload"),
  petRoamRender: typed<T.PetRoamRender>("pet-roam-render"),
  petRoamStatus: typed<T.PetRoamStatus>("pet-roam-status"),
  recordingLimitEvent: typed<T.RecordingLimitEvent>("recording-limit-event"),
  retryQueueEvent: typed<T.RetryQueueEvent>("retry-queue-event"),
  streamPhaseEvent: typed<T.StreamPhaseEvent>("stream-phase-event"),
  streamTextEvent: typed<T.StreamTextEvent>("stream-text-event"),
};

/** The events the pages know by name rather than by payload type, keyed by name in lower camel case. */
export const plainEvents = {
  checkForUpdates: typed<null>("check-for-updates"),
  checkForUpdatesPeriodic: typed<null>("check-for-updates-periodic"),
  googleCode: typed<null>("google-code"),
  inAppResult: typed<string>("in-app-result"),
  installUpdate: typed<null>("install-update"),
  restartIntoUpdate: typed<null>("restart-into-update"),
  hideOverlay: typed<null>("hide-overlay"),
  micLevel: typed<(number | null)[]>("mic-level"),
  navigate: typed<string>("navigate"),
  olvoKeysEvent: typed<T.KeyEvent>("olvo-keys-event"),
  overlayCopy: typed<T.OverlayCopy>("overlay-copy"),
  overlayDone: typed<string>("overlay-done"),
  overlayFold: typed<null>("overlay-fold"),
  overlayFeature: typed<string>("overlay-feature"),
  overlayLock: typed<boolean>("overlay-lock"),
  overlayNotice: typed<string>("overlay-notice"),
  overlayOffline: typed<boolean>("overlay-offline"),
  ownWindowDictation: typed<string>("own-window-dictation"),
  petExtrasChanged: typed<string>("pet-extras-changed"),
  petExtrasProgress: typed<T.PetExtrasProgress>("pet-extras-progress"),
  petRoamLook: typed<T.PetRoamLook>("pet-roam-look"),
  petSummonProbe: typed<number>("pet-summon-probe"),
  recordingError: typed<T.RecordingError>("recording-error"),
  recordingReady: typed<null>("recording-ready"),
  secureInputChanged: typed<T.SecureInputStatus>("secure-input-changed"),
  settingsChanged: typed<T.SettingsChanged>("settings-changed"),
  showOverlay: typed<string>("show-overlay"),
  statsChanged: typed<null>("stats-changed"),
  themeChanged: typed<string>("theme-changed"),
  transcriptionError: typed<string>("transcription-error"),
};
