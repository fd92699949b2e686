import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridgeControl } from "../../../test/fake-bridge";
import { FakeNative, Rejection, type CommandTable } from "../../../test/fake-native";
import { emit, listen, once } from "./event";
import { locale, platform } from "./os";
import { check } from "./updater";

let native: FakeNative;
let control: FakeBridgeControl;

function install(commands: CommandTable = {}, os = { platform: "macos", version: "14.5" }) {
  const fakeWindow = {};
  native = new FakeNative({ label: "main", commands });
  control = installFakeBridge(fakeWindow, { label: "main", os }, (cmd, args) => native.send(cmd, args));
  vi.stubGlobal("window", fakeWindow);
}

beforeEach(() => install());
afterEach(() => vi.unstubAllGlobals());

describe("event channel", () => {
  it("delivers events until unlistened, then tells the native side", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>("show-overlay", (event) => seen.push(event.payload));
    control.emit("show-overlay", "recording");
    control.emit("hide-overlay", null);
    unlisten();
    await vi.waitFor(() => expect(native.callsOf("plugin:event|unlisten")).toHaveLength(1));
    control.emit("show-overlay", "notice");

    expect(seen).toEqual(["recording"]);
    const [subscribe] = native.callsOf("plugin:event|listen");
    expect(subscribe.args).toMatchObject({ event: "show-overlay", target: { kind: "Any" } });
    expect(native.callsOf("plugin:event|unlisten")[0].args).toEqual({ event: "show-overlay", eventId: 1 });
  });

  it("emits to the page's own listeners and runs a once handler a single time", async () => {
    const routes: unknown[] = [];
    await once<string>("navigate", (event) => routes.push(event.payload));
    await emit("navigate", "help");
    await emit("navigate", "stats");
    expect(routes).toEqual(["help"]);
    expect(native.callsOf("plugin:event|emit").map((call) => call.args)).toEqual([
      { event: "navigate", payload: "help" },
      { event: "navigate", payload: "stats" },
    ]);
  });

  it("passes a refusal on as the native side's raw value", async () => {
    install({
      "plugin:event|listen": () => {
        throw new Rejection("Command plugin:event|listen not allowed by ACL");
      },
    });
    await expect(listen("navigate", () => undefined)).rejects.toBe("Command plugin:event|listen not allowed by ACL");
  });
});

describe("operating system", () => {
  it("reads the platform from the page and the locale by call", async () => {
    install({ "plugin:os|locale": () => "th-TH" }, { platform: "linux", version: "12" });
    expect(platform()).toBe("linux");
    expect(await locale()).toBe("th-TH");
  });
});

describe("updater", () => {
  it("answers null when there is no newer version", async () => {
    install({ "plugin:updater|check": () => null });
    expect(await check()).toBeNull();
  });

  it("reports download progress in order even when frames arrive out of order", async () => {
    install({
      "plugin:updater|check": () => ({ rid: 5, version: "4.1.0", currentVersion: "4.0.0", date: "2026-01-02", body: "notes" }),
      "plugin:updater|download_and_install": (args) => {
        const channel = (args.onEvent as { __channel: number }).__channel;
        control.callback(channel, { index: 1, message: { event: "Progress", data: { chunkLength: 10 } } });
        control.callback(channel, { index: 3, end: true });
        control.callback(channel, { index: 0, message: { event: "Started", data: { contentLength: 10 } } });
        control.callback(channel, { index: 2, message: { event: "Finished" } });
        control.callback(channel, { index: 4, message: { event: "Progress", data: { chunkLength: 99 } } });
        return null;
      },
      "plugin:resources|close": () => null,
    });
    const update = await check();
    expect(update).toMatchObject({ version: "4.1.0", currentVersion: "4.0.0", body: "notes" });
    const progress: string[] = [];
    await update!.downloadAndInstall((event) => progress.push(event.event));
    await update!.close();

    expect(progress).toEqual(["Started", "Progress", "Finished"]);
    expect(native.callsOf("plugin:updater|download_and_install")[0].args.rid).toBe(5);
    expect(native.callsOf("plugin:resources|close")[0].args).toEqual({ rid: 5 });
  });

  it("installs the package it downloaded", async () => {
    install({
      "plugin:updater|check": () => ({ rid: 1, version: "4.1.0", currentVersion: "4.0.0" }),
      "plugin:updater|download": () => 2,
      "plugin:updater|install": () => null,
    });
    const update = await check();
    await expect(update!.install()).rejects.toThrow(/before Update.download/);
    await update!.download();
    await update!.install();
    expect(native.callsOf("plugin:updater|install")[0].args).toEqual({ rid: 1, updateRid: 2 });
  });
});

describe("window grants", () => {
  it("refuses the overlay what only the main window may call, with the native texts", async () => {
    const cases: [string, string, unknown][] = [
      ["plugin:updater|check", "main", { resolve: null }],
      ["plugin:updater|check", "recording_overlay", { reject: "Command plugin:updater|check not allowed by ACL" }],
      ["plugin:process|restart", "recording_overlay", { reject: "Command plugin:process|restart not allowed by ACL" }],
      ["plugin:window|hide", "main", { reject: "Command plugin:window|hide not allowed by ACL" }],
      ["plugin:os|locale", "recording_overlay", { resolve: null }],
      ["plugin:os|hostname", "main", { reject: "Command plugin:os|hostname not allowed by ACL" }],
      ["plugin:teleport|go", "main", { reject: "Command plugin:teleport|go not found" }],
      ["get_app_settings", "recording_overlay", { reject: "not_implemented" }],
      ["get_app_settings", "pet", { reject: "Command get_app_settings not allowed by ACL" }],
      ["get_app_setting", "main", { reject: "Command get_app_setting not found" }],
    ];
    for (const [cmd, label, expected] of cases) {
      const native = new FakeNative({ label, commands: { "plugin:updater|check": () => null } });
      expect(await native.send(cmd, {}), `${cmd} as ${label}`).toEqual(expected);
    }
  });
});
