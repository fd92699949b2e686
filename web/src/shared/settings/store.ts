import { commands, type Result } from "../ipc/commands";
import { plainEvents } from "../ipc/events";
import { SETTING_SETTERS } from "../ipc/settings";
import type { AppSettings, AudioDevice, CustomSounds } from "../ipc/types";

export type SettingKey = keyof AppSettings;
type Sender = (value: never) => Promise<Result<unknown>>;

/**
 * One change command per key, generated from the command list where each setter names
 * its setting; the value goes out unchanged unless the setter's row says otherwise.
 */
export const CHANGE_TABLE: Partial<Record<SettingKey, Sender>> = SETTING_SETTERS;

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

function withPageDefaults(record: AppSettings): AppSettings {
  const copy = { ...record } as AppSettings & Record<string, unknown>;
  copy.always_on_microphone ??= false;
  copy.selected_microphone ??= "Default";
  copy.clamshell_microphone ??= "Default";
  copy.selected_output_device ??= "Default";
  return copy;
}

// A list that could not be read shows as the Default entry alone.
async function orUndefined<T>(read: Promise<T>): Promise<T | undefined> {
  try {
    return await read;
  } catch {
    return undefined;
  }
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

  // Reads overlap (a change event, the window's focus, a page's own refresh); each list takes
  // only its newest read's answer, so a slow older one never puts back what a newer one replaced.
  private readonly reads = { settings: 0, audio: 0, output: 0 };

  refreshSettings = async (): Promise<void> => {
    const mine = ++this.reads.settings;
    try {
      const answer = await commands.getAppSettings();
      if (mine !== this.reads.settings) return;
      if (answer.status === "ok") {
        this.set({ settings: withPageDefaults(answer.data), isLoading: false });
        return;
      }
      console.error("Failed to load settings:", answer.error);
    } catch (error) {
      if (mine !== this.reads.settings) return;
      console.error("Failed to load settings:", error);
    }
    this.set({ isLoading: false });
  };

  refreshAudioDevices = async (): Promise<void> => {
    const mine = ++this.reads.audio;
    const answer = await orUndefined(commands.getAvailableMicrophones());
    if (mine === this.reads.audio) this.set({ audioDevices: withDefaultEntry(answer) });
  };

  refreshOutputDevices = async (): Promise<void> => {
    const mine = ++this.reads.output;
    const answer = await orUndefined(commands.getAvailableOutputDevices());
    if (mine === this.reads.output) this.set({ outputDevices: withDefaultEntry(answer) });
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
      const data = answer.data;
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
      const data = answer.data;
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
      if (event.payload?.setting === "selected_microphone") {
        void this.refreshAudioDevices();
      }
    });
  };
}

/** The main window's store. */
export const settingsStore = new SettingsStore();
