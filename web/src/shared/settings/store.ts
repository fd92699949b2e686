import { commands, type Result } from "../ipc/commands";
import { plainEvents } from "../ipc/events";
import type { AppSettings, AudioDevice, CustomSounds } from "../ipc/types";

export type SettingKey = keyof AppSettings;
type Sender = (value: never) => Promise<Result<unknown>>;

const deviceName = (value: unknown) => (value === "Default" || value === null || value === undefined ? "default" : String(value));

/** One change command per key; the value goes out unchanged unless a row says otherwise. */
export const CHANGE_TABLE: Partial<Record<SettingKey, Sender>> = {
  always_on_microphone: (v: boolean) => commands.updateMicrophoneMode(v),
  audio_feedback: (v: boolean) => commands.changeAudioFeedbackSetting(v),
  audio_feedback_volume: (v: number) => commands.changeAudioFeedbackVolumeSetting(v),
  sound_theme: (v: string) => commands.changeSoundThemeSetting(v),
  start_hidden: (v: boolean) => commands.changeStartHiddenSetting(v),
  autostart_enabled: (v: boolean) => commands.changeAutostartSetting(v),
  update_checks_enabled: (v: boolean) => commands.changeUpdateChecksSetting(v),
  shortcut_activation: (v: AppSettings["shortcut_activation"]) => commands.changeShortcutActivationSetting(v),
  hold_threshold_ms: (v: number) => commands.changeHoldThresholdMsSetting(v),
  selected_microphone: (v: string | null) => commands.setSelectedMicrophone(deviceName(v)),
  selected_channel: (v: number | null | undefined) => commands.setSelectedChannel(v ?? null),
  clamshell_microphone: (v: string | null) => commands.setClamshellMicrophone(deviceName(v)),
  selected_output_device: (v: string | null) => commands.setSelectedOutputDevice(deviceName(v)),
  history_enabled: (v: boolean) => commands.setHistoryEnabled(v),
  overlay_position: (v: string) => commands.changeOverlayPositionSetting(v),
  debug_mode: (v: boolean) => commands.changeDebugModeSetting(v),
  custom_words: (v: string[]) => commands.updateCustomWords(v),
  paste_delay_ms: (v: number) => commands.changePasteDelayMsSetting(v),
  paste_delay_after_ms: (v: number) => commands.changePasteDelayAfterMsSetting(v),
  reliable_paste: (v: boolean) => commands.changeReliablePasteSetting(v),
  paste_method: (v: string) => commands.changePasteMethodSetting(v),
  typing_tool: (v: string) => commands.changeTypingToolSetting(v),
  external_script_path: (v: string | null) => commands.changeExternalScriptPathSetting(v),
  clipboard_handling: (v: string) => commands.changeClipboardHandlingSetting(v),
  auto_submit: (v: boolean) => commands.changeAutoSubmitSetting(v),
  auto_submit_key: (v: string) => commands.changeAutoSubmitKeySetting(v),
  notes_hotkey_enabled: (v: boolean) => commands.changeNotesHotkeyEnabledSetting(v),
  polish_off: (v: boolean) => commands.changePolishOffSetting(v),
  context_aware: (v: boolean) => commands.changeContextAwareSetting(v),
  voice_command_enabled: (v: boolean) => commands.changeVoiceCommandEnabledSetting(v),
  learn_from_edits: (v: boolean) => commands.changeLearnFromEditsSetting(v),
  paste_last_enabled: (v: boolean) => commands.changePasteLastEnabledSetting(v),
  mute_while_recording: (v: boolean) => commands.changeMuteWhileRecordingSetting(v),
  append_trailing_space: (v: boolean) => commands.changeAppendTrailingSpaceSetting(v),
  log_level: (v: AppSettings["log_level"]) => commands.setLogLevel(v),
  app_language: (v: string) => commands.changeAppLanguageSetting(v),
  theme: (v: string) => commands.changeThemeSetting(v),
  experimental_enabled: (v: boolean) => commands.changeExperimentalEnabledSetting(v),
  lazy_stream_close: (v: boolean) => commands.changeLazyStreamCloseSetting(v),
  overlay_style: (v: string) => commands.changeOverlayStyleSetting(v),
  overlay_mascot: (v: AppSettings["overlay_mascot"]) => commands.changeOverlayMascotSetting(v),
  mascot_style: (v: AppSettings["mascot_style"]) => commands.changeMascotStyleSetting(v),
  buddy_mood: (v: AppSettings["buddy_mood"]) => commands.changeBuddyMoodSetting(v),
  pet_roam: (v: AppSettings["pet_roam"]) => commands.changePetRoamSetting(v),
  vad_enabled: (v: boolean) => commands.changeVadEnabledSetting(v),
  show_tray_icon: (v: boolean) => commands.changeShowTrayIconSetting(v),
  extra_recording_buffer_ms: (v: number) => commands.changeExtraRecordingBufferSetting(v),
};

export const DEFAULT_DEVICE: AudioDevice = { index: "default", name: "Default", is_default: true };

export interface SettingsState {
  settings: AppSettings | null;
  defaultSettings: AppSettings | null;
  isLoading: boolean;
  isUpdating: Record<string, boolean>;
  audioDevices: AudioDevice[];
  outputDevices: AudioDevice[];
  customSounds: CustomSounds;
  updateChecksLocked: boolean | null;
}

interface BindingAnswer {
  success?: boolean;
  error?: string | null;
  binding?: AppSettings["bindings"][string] | null;
}

function withPageDefaults(record: AppSettings): AppSettings {
  const copy = { ...record } as AppSettings & Record<string, unknown>;
  copy.always_on_microphone ??= false;
  copy.selected_microphone ??= "Default";
  copy.clamshell_microphone ??= "Default";
  copy.selected_output_device ??= "Default";
  return copy;
}

function withDefaultEntry(answer: Result<AudioDevice[]> | undefined): AudioDevice[] {
  if (!answer || answer.status !== "ok") {
    return [DEFAULT_DEVICE];
  }
  return [DEFAULT_DEVICE, ...answer.data.filter((device) => device.name !== "Default" && device.name !== "default")];
}

/** The main window's one copy of the settings record; changes are optimistic and roll back. */
export class SettingsStore {
  private state: SettingsState = {
    settings: null,
    defaultSettings: null,
    isLoading: true,
    isUpdating: {},
    audioDevices: [],
    outputDevices: [],
    customSounds: { start: false, stop: false },
    updateChecksLocked: null,
  };
  private listeners = new Set<() => void>();
  private initialising = false;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): SettingsState => this.state;

  private set(change: Partial<SettingsState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) {
      listener();
    }
  }

  private setUpdating(key: string, on: boolean): void {
    const isUpdating = { ...this.state.isUpdating };
    if (on) {
      isUpdating[key] = true;
    } else {
      delete isUpdating[key];
    }
    this.set({ isUpdating });
  }

  private setValue(key: string, value: unknown): void {
    if (this.state.settings) {
      this.set({ settings: { ...this.state.settings, [key]: value } as AppSettings });
    }
  }

  getSetting = <K extends SettingKey>(key: K): AppSettings[K] | undefined => this.state.settings?.[key];

  isUpdatingKey = (key: string): boolean => this.state.isUpdating[key] ?? false;

  refreshSettings = async (): Promise<void> => {
    try {
      const answer = await commands.getAppSettings();
      if (answer.status === "ok") {
        this.set({ settings: withPageDefaults(answer.data), isLoading: false });
        return;
      }
      console.error("Failed to load settings:", answer.error);
    } catch (error) {
      console.error("Failed to load settings:", error);
    }
    this.set({ isLoading: false });
  };

  refreshAudioDevices = async (): Promise<void> => {
    const answer = await commands.getAvailableMicrophones().catch(() => undefined);
    this.set({ audioDevices: withDefaultEntry(answer) });
  };

  refreshOutputDevices = async (): Promise<void> => {
    const answer = await commands.getAvailableOutputDevices().catch(() => undefined);
    this.set({ outputDevices: withDefaultEntry(answer) });
  };

  playTestSound = async (kind: "start" | "stop"): Promise<void> => {
    try {
      await commands.playTestSound(kind);
    } catch (error) {
      console.error("Failed to play test sound:", error);
    }
  };

  checkCustomSounds = async (): Promise<void> => {
    try {
      this.set({ customSounds: await commands.checkCustomSounds() });
    } catch (error) {
      console.error("Failed to check custom sounds:", error);
    }
  };

  loadDefaultSettings = async (): Promise<void> => {
    try {
      const answer = await commands.getDefaultSettings();
      if (answer.status === "ok") {
        this.set({ defaultSettings: answer.data });
      }
    } catch (error) {
      console.error("Failed to load default settings:", error);
    }
  };

  loadUpdateChecksLocked = async (): Promise<void> => {
    let locked = false;
    try {
      locked = await commands.isUpdateChecksLocked();
    } catch {
      locked = false;
    }
    this.set({ updateChecksLocked: locked });
  };

  /** Never throws: the next refresh shows what was stored. */
  updateSetting = async <K extends SettingKey>(key: K, value: AppSettings[K]): Promise<void> => {
    const hadCopy = this.state.settings !== null;
    const previous = this.state.settings?.[key];
    this.setUpdating(key, true);
    this.setValue(key, value);
    try {
      const send = CHANGE_TABLE[key];
      if (!send) {
        if (key !== "bindings") {
          console.warn(`No handler for setting: ${key}`);
        }
        return;
      }
      let failure: unknown;
      try {
        const answer = await send(value as never);
        if (answer.status === "error") {
          failure = answer.error;
        }
      } catch (error) {
        failure = error ?? "failed";
      }
      if (failure !== undefined) {
        console.error(`Failed to update setting ${key}`, failure);
        if (hadCopy) {
          this.setValue(key, previous);
        }
      }
    } finally {
      this.setUpdating(key, false);
    }
  };

  resetSetting = async (key: SettingKey): Promise<void> => {
    const defaults = this.state.defaultSettings;
    if (defaults && key in defaults) {
      await this.updateSetting(key, defaults[key]);
    }
  };

  private setBinding(id: string, change: (old: AppSettings["bindings"][string]) => AppSettings["bindings"][string]): void {
    const settings = this.state.settings;
    const old = settings?.bindings?.[id];
    if (settings && old) {
      this.set({ settings: { ...settings, bindings: { ...settings.bindings, [id]: change(old) } } });
    }
  }

  /** Throws on failure after putting the old key back. */
  updateBinding = async (id: string, key: string): Promise<void> => {
    const remembered = this.state.settings?.bindings?.[id]?.current_binding;
    const flag = `binding_${id}`;
    this.setUpdating(flag, true);
    this.setBinding(id, (old) => ({ ...old, current_binding: key }));
    try {
      const answer = await commands.changeBinding(id, key);
      if (answer.status === "error") {
        throw answer.error;
      }
      const data = (answer.data ?? {}) as BindingAnswer;
      if (!data.success) {
        throw data.error ? data.error : "Failed to update binding";
      }
      if (data.binding) {
        const binding = data.binding;
        this.setBinding(id, () => binding);
      }
    } catch (error) {
      console.error(`Failed to update binding ${id}`, error);
      if (remembered !== undefined) {
        this.setBinding(id, (old) => ({ ...old, current_binding: remembered }));
      }
      throw error;
    } finally {
      this.setUpdating(flag, false);
    }
  };

  resetBinding = async (id: string): Promise<void> => {
    const flag = `binding_${id}`;
    this.setUpdating(flag, true);
    try {
      const answer = await commands.resetBinding(id);
      if (answer.status === "error") {
        throw answer.error;
      }
      const data = (answer.data ?? {}) as BindingAnswer;
      if (!data.success) {
        throw data.error ?? "";
      }
      await this.refreshSettings();
    } catch (error) {
      console.error(`Failed to reset binding ${id}`, error);
      throw error;
    } finally {
      this.setUpdating(flag, false);
    }
  };

  /** Once per window, and only while loading; later calls do nothing. */
  initialize = async (): Promise<void> => {
    if (this.initialising || !this.state.isLoading) {
      return;
    }
    this.initialising = true;
    await Promise.all([this.loadDefaultSettings(), this.refreshSettings(), this.checkCustomSounds(), this.loadUpdateChecksLocked()]);
    await plainEvents.settingsChanged.listen((event) => {
      void this.refreshSettings();
      const payload = event.payload as { setting?: unknown } | null;
      if (payload?.setting === "selected_microphone") {
        void this.refreshAudioDevices();
      }
    });
  };
}

/** The main window's store. */
export const settingsStore = new SettingsStore();
