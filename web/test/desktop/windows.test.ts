// The main window and the capsule in the real GTK shell: both pages live in one WebKit web
// process, and each still reaches only what its own window is granted.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

const MAIN_ONLY = "plugin:macos-permissions|check_accessibility_permission";

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th" } });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

// The page's own bridge, as the page's code calls it: the answer, or the refusal's text.
const CALL = `
  const call = (cmd) => window.__MIRN_IPC__.invoke(cmd, {}).then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error: String(error?.message ?? error) }));`;

it("runs both pages in one web process and keeps each window to its own grants", async () => {
  const main = await shell.script<{ ok: boolean }>(`${CALL}
    await until(() => document.querySelector("nav"));
    return call("${MAIN_ONLY}");`);
  const capsule = await shell.script<{ ok: boolean; error?: string }>(`${CALL}
    await until(() => document.querySelector(".capsule"));
    return call("${MAIN_ONLY}");`, "recording_overlay");
  expect(main.ok).toBe(true);
  expect(capsule).toEqual({ ok: false, error: expect.stringContaining(`Command ${MAIN_ONLY} not allowed by ACL`) });
  // Both pages have loaded, so each has its web process by now.
  expect(shell.descendants().filter((name) => name.startsWith("WebKitWebProces"))).toHaveLength(1);
});

it("loads the module that slows the web process's heap scavenger", async () => {
  await shell.script(`await until(() => document.querySelector("nav")); return null;`);
  // Without it the scavenger wakes ten times after every paint of the shown window.
  const [[pid]] = shell.descendantPids().filter(([, name]) => name.startsWith("WebKitWebProces"));
  expect(readFileSync(`/proc/${pid}/maps`, "utf8")).toContain("/web-extensions/heap_scavenger.so");
});
