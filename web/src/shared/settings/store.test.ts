import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../../test/fake-bridge";
import { FakeNative, Rejection, type CommandTable } from "../../../test/fake-native";
import { SettingsStore } from "./store";

let native: FakeNative;

function install(commands: CommandTable) {
  const fakeWindow = {};
  native = new FakeNative({ label: "main", commands });
  installFakeBridge(fakeWindow, { label: "main", os: { platform: "macos", version: "14.5" } }, (cmd, args) => native.send(cmd, args));
  vi.stubGlobal("window", fakeWindow);
}

const record = (over: Record<string, unknown> = {}) => ({
  bindings: { transcribe: { id: "transcribe", name: "T", description: "", default_binding: "option_right", current_binding: "option_right" } },
  selected_microphone: null,
  clamshell_microphone: "USB",
  theme: "system",
  history_enabled: true,
  ...over,
});

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("settings store", () => {
  it("fills the page defaults, sends each change with its argument and rolls back failures", async () => {
    install({
      get_app_settings: () => record(),
      set_selected_microphone: () => null,
      set_clamshell_microphone: () => {
        throw new Rejection("device_missing");
      },
      set_history_enabled: () => null,
    });
    const store = new SettingsStore();
    await store.refreshSettings();
    expect(store.getSetting("selected_microphone")).toBe("Default");
    expect(store.getSetting("always_on_microphone")).toBe(false);

    const rows: [string, unknown, string, unknown, unknown][] = [
      ["selected_microphone", "Default", "set_selected_microphone", { deviceName: "default" }, "Default"],
      ["selected_microphone", null, "set_selected_microphone", { deviceName: "default" }, null],
      ["selected_microphone", "Yeti", "set_selected_microphone", { deviceName: "Yeti" }, "Yeti"],
      ["clamshell_microphone", "Yeti", "set_clamshell_microphone", { deviceName: "Yeti" }, "USB"],
      ["history_enabled", false, "set_history_enabled", { enabled: false }, false],
    ];
    for (const [key, value, cmd, args, after] of rows) {
      native.calls.length = 0;
      await store.updateSetting(key as never, value as never);
      expect(native.callsOf(cmd).map((call) => call.args), `${key} = ${value}`).toEqual([args]);
      expect(store.getSetting(key as never), `${key} = ${value}`).toEqual(after);
      expect(store.isUpdatingKey(key)).toBe(false);
    }
  });

  it("sends every setting the pages change to its own command under its argument name", async () => {
    // [key, value, command, argument object]: a setter missing from the generated table
    // sends nothing, and its row fails.
    const rows: [string, unknown, string, Record<string, unknown>][] = [
      ["always_on_microphone", true, "update_microphone_mode", { alwaysOn: true }],
      ["audio_feedback", false, "change_audio_feedback_setting", { enabled: false }],
      ["audio_feedback_volume", 0.5, "change_audio_feedback_volume_setting", { volume: 0.5 }],
      ["sound_theme", "pop", "change_sound_theme_setting", { theme: "pop" }],
      ["start_hidden", true, "change_start_hidden_setting", { enabled: true }],
      ["autostart_enabled", true, "change_autostart_setting", { enabled: true }],
      ["update_checks_enabled", false, "change_update_checks_setting", { enabled: false }],
      ["shortcut_activation", "toggle", "change_shortcut_activation_setting", { activation: "toggle" }],
      ["hold_threshold_ms", 300, "change_hold_threshold_ms_setting", { ms: 300 }],
      ["selected_microphone", "Yeti", "set_selected_microphone", { deviceName: "Yeti" }],
      ["selected_channel", undefined, "set_selected_channel", { channel: null }],
      ["clamshell_microphone", null, "set_clamshell_microphone", { deviceName: "default" }],
      ["selected_output_device", "Default", "set_selected_output_device", { deviceName: "default" }],
      ["history_enabled", false, "set_history_enabled", { enabled: false }],
      ["overlay_position", "top", "change_overlay_position_setting", { position: "top" }],
      ["debug_mode", true, "change_debug_mode_setting", { enabled: true }],
      ["custom_words", ["mirn"], "update_custom_words", { words: ["mirn"] }],
      ["paste_delay_ms", 60, "change_paste_delay_ms_setting", { ms: 60 }],
      ["paste_delay_after_ms", 70, "change_paste_delay_after_ms_setting", { ms: 70 }],
      ["reliable_paste", true, "change_reliable_paste_setting", { enabled: true }],
      ["paste_method", "direct", "change_paste_method_setting", { method: "direct" }],
      ["typing_tool", "xdotool", "change_typing_tool_setting", { tool: "xdotool" }],
      ["external_script_path", null, "change_external_script_path_setting", { path: null }],
      ["clipboard_handling", "copy_to_clipboard", "change_clipboard_handling_setting", { handling: "copy_to_clipboard" }],
      ["auto_submit", true, "change_auto_submit_setting", { enabled: true }],
      ["auto_submit_key", "ctrl_enter", "change_auto_submit_key_setting", { key: "ctrl_enter" }],
      ["notes_hotkey_enabled", true, "change_notes_hotkey_enabled_setting", { enabled: true }],
      ["polish_off", true, "change_polish_off_setting", { enabled: true }],
      ["context_aware", false, "change_context_aware_setting", { enabled: false }],
      ["voice_command_enabled", true, "change_voice_command_enabled_setting", { enabled: true }],
      ["learn_from_edits", true, "change_learn_from_edits_setting", { enabled: true }],
      ["paste_last_enabled", false, "change_paste_last_enabled_setting", { enabled: false }],
      ["mute_while_recording", true, "change_mute_while_recording_setting", { enabled: true }],
      ["append_trailing_space", true, "change_append_trailing_space_setting", { enabled: true }],
      ["log_level", "debug", "set_log_level", { level: "debug" }],
      ["app_language", "en", "change_app_language_setting", { language: "en" }],
      ["theme", "dark", "change_theme_setting", { theme: "dark" }],
      ["experimental_enabled", true, "change_experimental_enabled_setting", { enabled: true }],
      ["lazy_stream_close", true, "change_lazy_stream_close_setting", { enabled: true }],
      ["overlay_style", "live", "change_overlay_style_setting", { style: "live" }],
      ["overlay_mascot", "cat", "change_overlay_mascot_setting", { mascot: "cat" }],
      ["mascot_style", { name: "x" }, "change_mascot_style_setting", { style: { name: "x" } }],
      ["buddy_mood", "wild", "change_buddy_mood_setting", { mood: "wild" }],
      ["pet_roam", { enabled: true }, "change_pet_roam_setting", { settings: { enabled: true } }],
      ["vad_enabled", false, "change_vad_enabled_setting", { enabled: false }],
      ["show_tray_icon", false, "change_show_tray_icon_setting", { enabled: false }],
      ["extra_recording_buffer_ms", 200, "change_extra_recording_buffer_setting", { ms: 200 }],
    ];
    const table: CommandTable = { get_app_settings: () => record() };
    for (const [, , cmd] of rows) {
      table[cmd] = () => null;
    }
    install(table);
    const store = new SettingsStore();
    await store.refreshSettings();
    for (const [key, value, cmd, args] of rows) {
      native.calls.length = 0;
      await store.updateSetting(key as never, value as never);
      expect(native.calls.map((call) => [call.cmd, call.args]), key).toEqual([[cmd, args]]);
    }
    // The keys the native side keeps itself have no row.
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    for (const key of ["keyboard_implementation", "show_whats_new_on_update", "whats_new_last_seen_version"]) {
      native.calls.length = 0;
      await store.updateSetting(key as never, true as never);
      expect(native.calls, key).toEqual([]);
    }
    expect(warn).toHaveBeenCalledTimes(3);
  });

  it("changes only the copy for a key without a command", async () => {
    install({ get_app_settings: () => record() });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const store = new SettingsStore();
    await store.refreshSettings();
    await store.updateSetting("history_limit", 7);
    expect(store.getSetting("history_limit")).toBe(7);
    expect(warn).toHaveBeenCalledWith("No handler for setting: history_limit");
    expect(native.calls.filter((call) => !call.cmd.startsWith("get_"))).toEqual([]);
  });

  it("puts a binding back and fails with the native text, or the fixed one when it is empty", async () => {
    const answers = [{ success: false, error: "" }, { success: false, error: "hotkey:in-use" }];
    install({ get_app_settings: () => record(), change_binding: () => answers.shift() });
    const store = new SettingsStore();
    await store.refreshSettings();
    await expect(store.updateBinding("transcribe", "fn")).rejects.toBe("Failed to update binding");
    await expect(store.updateBinding("transcribe", "fn")).rejects.toBe("hotkey:in-use");
    expect(store.getSetting("bindings")?.transcribe.current_binding).toBe("option_right");
    expect(store.isUpdatingKey("binding_transcribe")).toBe(false);
  });

  it("keeps the Default entry first and once in the device lists", async () => {
    install({
      get_available_microphones: () => [
        { index: "0", name: "default", is_default: false },
        { index: "1", name: "Yeti", is_default: true },
      ],
      get_available_output_devices: () => {
        throw new Rejection("no audio");
      },
    });
    const store = new SettingsStore();
    await store.refreshAudioDevices();
    await store.refreshOutputDevices();
    expect(store.getState().audioDevices.map((device) => device.name)).toEqual(["Default", "Yeti"]);
    expect(store.getState().outputDevices.map((device) => device.name)).toEqual(["Default"]);
  });

  it("never lets an older read's slow answer overwrite a newer one", async () => {
    type Row = [cmd: string, refresh: (store: SettingsStore) => Promise<void>, older: unknown, newer: unknown, shown: (store: SettingsStore) => unknown, expected: unknown];
    const mic = (name: string) => [{ index: "1", name, is_default: true }];
    const rows: Row[] = [
      ["get_app_settings", (store) => store.refreshSettings(), record({ theme: "dark" }), record({ theme: "light" }), (store) => store.getSetting("theme"), "light"],
      ["get_available_microphones", (store) => store.refreshAudioDevices(), mic("Old"), mic("New"), (store) => store.getState().audioDevices.map((d) => d.name), ["Default", "New"]],
      ["get_available_output_devices", (store) => store.refreshOutputDevices(), mic("Old"), mic("New"), (store) => store.getState().outputDevices.map((d) => d.name), ["Default", "New"]],
    ];
    for (const [cmd, refresh, older, newer, shown, expected] of rows) {
      let release: (answer: unknown) => void = () => undefined;
      const answers = [() => new Promise((resolve) => (release = resolve)), () => newer];
      install({ [cmd]: () => answers.shift()!() });
      const store = new SettingsStore();
      const slow = refresh(store);
      await refresh(store);
      release(older);
      await slow;
      expect(shown(store), cmd).toEqual(expected);
    }
  });

  it("initialises once, then re-reads on every settings-changed", async () => {
    install({ get_app_settings: () => record(), get_default_settings: () => record(), check_custom_sounds: () => ({ start: true, stop: false }), is_update_checks_locked: () => true });
    const store = new SettingsStore();
    await Promise.all([store.initialize(), store.initialize()]);
    await store.initialize();
    expect(native.callsOf("plugin:event|listen")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ isLoading: false, updateChecksLocked: true, customSounds: { start: true, stop: false } });
    await store.resetSetting("theme");
    expect(native.callsOf("change_theme_setting")[0].args).toEqual({ theme: "system" });
  });
});
