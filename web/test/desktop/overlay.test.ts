// The overlay page as the real GTK shell renders it in its panel: the capsule from the
// dictation's events, with its live words, in WebKitGTK.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th", overlay_mascot: "cat" } });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

it("draws the capsule with its live words in WebKitGTK", async () => {
  // The page's own bridge delivers an event emitted to the window's listeners, as the native
  // side's events arrive.
  const shown = await shell.script<{ text: string; mode: string; sprite: string }>(
    `
    const emit = (event, payload) => window.__MIRN_IPC__.invoke("plugin:event|emit", { event, payload });
    await until(() => document.querySelector(".capsule"));
    await emit("show-overlay", "streaming");
    const card = await until(() => document.querySelector('.capsule-card[data-mode="streaming"]'));
    await emit("recording-ready", null);
    await emit("stream-text-event", { committed: "สวัสดีครับ", tentative: "ทุกคน" });
    const text = await until(() => document.querySelector(".capsule-text"));
    return { text: text.textContent, mode: card.dataset.mode, sprite: document.querySelector(".capsule-card .msprite").getAttribute("class") };`,
    "recording_overlay",
  );
  expect(shown.text).toBe("สวัสดีครับ ทุกคน");
  expect(shown.mode).toBe("streaming");
  expect(shown.sprite).toContain("t-cat");
}, 180_000);
