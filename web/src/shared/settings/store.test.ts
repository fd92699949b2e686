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
