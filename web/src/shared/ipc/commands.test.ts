import { afterEach, beforeEach, describe, expect, it } from "vitest";
import manifest from "../../../../src/bridge/commands.json" with { type: "json" };
import { CATALOGUE, commands, directInvokes } from "./commands";
import { events } from "./events";
import type * as T from "./types";

type Sent = { cmd: string; args: Record<string, unknown> };

const camel = (snake: string) => snake.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());

let sent: Sent[] = [];
let answer: (cmd: string) => Promise<unknown> = () => Promise.resolve(null);

beforeEach(() => {
  sent = [];
  answer = () => Promise.resolve(null);
  (globalThis as { window?: unknown }).window = {
    __MIRN_IPC__: {
      os: { platform: "macos", version: "14.5" },
      invoke: (cmd: string, args: Record<string, unknown>) => {
        sent.push({ cmd, args });
        return answer(cmd);
      },
      transformCallback: () => 1,
      unregisterCallback: () => undefined,
    },
  };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const methods = commands as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;

describe("the generated command client", () => {
  it("has one method per manifest command, sending the camelCase keys in order", async () => {
    expect(Object.keys(commands)).toHaveLength(162);
    expect(CATALOGUE.map((c) => c.name)).toEqual(manifest.commands.map((c) => c.name));
    for (const entry of manifest.commands) {
      const method = methods[camel(entry.name)];
      expect(method, entry.name).toBeTypeOf("function");
      const values = entry.args.map((_, i) => `v${i}`);
      await method(...values);
      const keys = entry.args.map(([name]) => camel(name));
      expect(sent.pop(), entry.name).toEqual({
        cmd: entry.name,
        args: Object.fromEntries(keys.map((key, i) => [key, values[i]])),
      });
    }
    const counts = { unit: 0, plain: 0, fallible: 0, async: 0 };
    for (const entry of CATALOGUE) {
      counts[entry.kind] += 1;
      counts.async += entry.async ? 1 : 0;
    }
    expect(counts).toEqual({ unit: 15, plain: 29, fallible: 118, async: 38 });
  });

  it("wraps fallible answers in the envelope and throws only on script errors", async () => {
    answer = () => Promise.resolve(null);
    await expect(commands.changeDebugModeSetting(true)).resolves.toEqual({ status: "ok", data: null });
    answer = () => Promise.reject("");
    await expect(commands.googleSignIn(false)).resolves.toEqual({ status: "error", error: "" });
    answer = () => Promise.reject("invalid args `enabled` for command `change_debug_mode_setting`: x");
    await expect(commands.changeDebugModeSetting(true)).resolves.toEqual({
      status: "error",
      error: "invalid args `enabled` for command `change_debug_mode_setting`: x",
    });
    const broken = new TypeError("bridge gone");
    answer = () => Promise.reject(broken);
    await expect(commands.changeDebugModeSetting(true)).rejects.toBe(broken);
  });

  it("types the account answers with their records", async () => {
    const me = { now: "2026-12-16T04:00:00Z", email: null, dictionary: [{ term: "มิรน", heard: ["มิน"] }], min_version: "3.0.0", email_verified: false };
    answer = () => Promise.resolve({ me, online: false });
    const status = await commands.getAccount();
    expect([status.online, status.me?.email, status.me?.dictionary?.[0].heard]).toEqual([false, null, ["มิน"]]);
    answer = () => Promise.resolve({ me, attached: true });
    const google = await commands.googleSignIn(true);
    expect(google.status === "ok" && [google.data.attached, google.data.me.min_version]).toEqual([true, "3.0.0"]);
  });

  it("returns plain values, nothing for unit commands, and throws their rejections", async () => {
    answer = () => Promise.resolve(true);
    await expect(commands.isUpdateChecksLocked()).resolves.toBe(true);
    await expect(commands.setUpdateDownloaded(true)).resolves.toBeUndefined();
    answer = () => Promise.reject("Command set_update_downloaded not allowed by ACL");
    await expect(commands.setUpdateDownloaded(true)).rejects.toBe("Command set_update_downloaded not allowed by ACL");
    await expect(commands.isUpdateChecksLocked()).rejects.toBe("Command set_update_downloaded not allowed by ACL");
  });

  it("lets the data-export screen invoke its two commands directly, rejections as sent", async () => {
    answer = () => Promise.reject("tooLarge");
    await expect(directInvokes.previewDataExport(true)).rejects.toBe("tooLarge");
    answer = () => Promise.resolve({ saved: true });
    await expect(directInvokes.saveDataExport(false, "f1")).resolves.toEqual({ saved: true });
    expect(sent).toEqual([
      { cmd: "preview_data_export", args: { includeHistory: true } },
      { cmd: "save_data_export", args: { includeHistory: false, expectedFingerprint: "f1" } },
    ]);
  });

  it("types the audio answers with their fields", async () => {
    answer = () => Promise.resolve([{ index: "default", name: "Default", is_default: true }]);
    const devices = await commands.getAvailableMicrophones();
    expect(devices.status === "ok" && devices.data.map((d) => [d.index, d.name, d.is_default])).toEqual([
      ["default", "Default", true],
    ]);
    answer = () => Promise.resolve({ start: true, stop: false });
    const sounds = await commands.checkCustomSounds();
    expect([sounds.start, sounds.stop]).toEqual([true, false]);
    const unknownAccess: T.PermissionAccess = "unknown";
    answer = () =>
      Promise.resolve({
        supported: false,
        overall_access: unknownAccess,
        device_access: unknownAccess,
        app_access: unknownAccess,
        desktop_app_access: unknownAccess,
      });
    const status = await commands.getWindowsMicrophonePermissionStatus();
    const access: T.PermissionAccess[] = [
      status.overall_access,
      status.device_access,
      status.app_access,
      status.desktop_app_access,
    ];
    expect(access).toEqual(["unknown", "unknown", "unknown", "unknown"]);
  });

  it("offers optional arguments as null", async () => {
    await commands.setUpdateReady(null, false);
    await commands.getHistoryEntries(null, null);
    expect(sent).toEqual([
      { cmd: "set_update_ready", args: { version: null, firstSighting: false } },
      { cmd: "get_history_entries", args: { cursor: null, limit: null } },
    ]);
  });
});

describe("the typed events", () => {
  it("are keyed by payload type in lower camel case with the kebab-case event name", () => {
    expect(Object.fromEntries(Object.entries(events).map(([key, e]) => [key, e.name]))).toEqual({
      axStateEvent: "ax-state-event",
      historyUpdatePayload: "history-update-payload",
      petRoamRender: "pet-roam-render",
      petRoamStatus: "pet-roam-status",
      recordingLimitEvent: "recording-limit-event",
      retryQueueEvent: "retry-queue-event",
      streamPhaseEvent: "stream-phase-event",
      streamTextEvent: "stream-text-event",
    });
  });
});
