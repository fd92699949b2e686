// The generated client in Chromium against the real native dispatch.
import { resolve } from "node:path";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CATALOGUE } from "../../src/shared/ipc/commands";
import type { CommandTable } from "../fake-native";
import { MAIN_PAGE, OVERLAY_PAGE, PageHarness } from "../harness";
import { forwardTo, NativePeer } from "./peer";

const harness = new PageHarness();
let peer: NativePeer;
let client: string;

// The client bundled on its own, put on the page by the test (the page's policy allows
// no inline script, and the shipped pages do not expose it).
async function bundleClient(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(import.meta.dirname, "client-entry.ts"), formats: ["iife"], name: "mirnClientEntry" },
    },
  });
  const result = Array.isArray(output) ? output[0] : output;
  return (result as { output: { code: string }[] }).output[0].code;
}

// Every application command goes to the native dispatch.
function forwardAll(): CommandTable {
  return forwardTo(
    () => peer,
    CATALOGUE.map(({ name }) => name),
  );
}

beforeAll(async () => {
  [peer, client] = await Promise.all([NativePeer.start(), bundleClient()]);
  await harness.start();
}, 60_000);
afterAll(async () => {
  await harness.stop();
  peer?.stop();
});

describe("the generated client against the native dispatch", () => {
  it("gets the envelope for fallible commands, values for plain ones and nothing for unit ones", async () => {
    const opened = await harness.open(MAIN_PAGE, { commands: forwardAll() });
    await opened.page.evaluate(client);
    const results = await opened.page.evaluate(async () => {
      type Client = Record<string, (...args: unknown[]) => Promise<unknown>>;
      const c = (window as unknown as { __mirnClient: Client }).__mirnClient;
      const settle = async (p: Promise<unknown>) => {
        try {
          const value = await p;
          return { returned: value === undefined ? "undefined" : value };
        } catch (error) {
          return { thrown: error };
        }
      };
      return [
        await settle(c.changeDebugModeSetting(true)),
        await settle(c.changeDebugModeSetting("on")),
        await settle(c.getAppSettings()),
        await settle(c.getWindowsMicrophonePermissionStatus()),
        await settle(c.setUpdateDownloaded(true)),
        await settle(c.setUpdateDownloaded(1)),
        await settle(c.getHistoryEntries(null, null)),
      ];
    });
    expect(results).toEqual([
      { returned: { status: "ok", data: null } },
      {
        returned: {
          status: "error",
          error:
            'invalid args `enabled` for command `change_debug_mode_setting`: invalid type: string "on", expected a boolean',
        },
      },
      { returned: { status: "error", error: "not_implemented" } },
      {
        returned: {
          supported: false,
          overall_access: "unknown",
          device_access: "unknown",
          app_access: "unknown",
          desktop_app_access: "unknown",
        },
      },
      { returned: "undefined" },
      {
        thrown:
          "invalid args `downloaded` for command `set_update_downloaded`: invalid type: integer `1`, expected a boolean",
      },
      { returned: { status: "error", error: "not_implemented" } },
    ]);
    expect(opened.native.callsOf("change_debug_mode_setting")[0].args).toEqual({ enabled: true });
  });

  it("serves the overlay window too", async () => {
    const opened = await harness.open(OVERLAY_PAGE, { commands: forwardAll() });
    await opened.page.evaluate(client);
    const locked = await opened.page.evaluate(async () => {
      const c = (window as unknown as { __mirnClient: Record<string, () => Promise<unknown>> }).__mirnClient;
      return c.getWindowsMicrophonePermissionStatus();
    });
    expect(locked).toMatchObject({ supported: false });
  });
});
