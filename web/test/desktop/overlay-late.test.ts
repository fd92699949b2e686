// A dictation that starts before the capsule's page has loaded, in the real GTK shell: the
// page loads into a capsule already shown and catches up on what it was sent meanwhile.
import { afterAll, beforeAll, expect, it } from "vitest";
import { SilentMicrophone } from "../microphone";
import { DesktopShell } from "../shell";

const microphone = new SilentMicrophone();

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th", overlay_mascot: "cat" }, prepare: (appData) => microphone.start(appData) });
});
afterAll(async () => {
  const code = await shell?.stop();
  microphone.stop();
  expect(code).toBe(0);
});

interface OverlayState {
  events: [string, unknown][];
}

it("shows the capsule of a dictation that started before its page loaded", async () => {
  await microphone.ready();
  await shell.script(`await until(() => document.querySelector(".capsule:not([aria-busy])")); return null;`, "recording_overlay");
  // The dictation key goes down through the X server, as a user presses it.
  shell.keys([["Alt_R", true]]);
  try {
    let shown: [string, unknown] | undefined;
    for (;;) {
      const state = (await shell.invoke("get_overlay_state", {}, "recording_overlay")) as OverlayState;
      shown = [...state.events].reverse().find(([name]) => name === "show-overlay");
      if (shown !== undefined) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    // The page loads anew while the capsule shows: it has missed every event so far.
    await shell.script(`window.__mirnOld = true; setTimeout(() => location.reload(), 0); return null;`, "recording_overlay");
    // A question to the old document answers at once; the loop ends when the new one answers.
    while (await shell.script<boolean>(`return window.__mirnOld === true;`, "recording_overlay")) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const card = await shell.script<{ mode: string; sprite: string | null }>(
      `
      const card = await until(() => document.querySelector(".capsule-card"));
      return { mode: card.dataset.mode, sprite: card.querySelector(".msprite")?.getAttribute("class") ?? null };`,
      "recording_overlay",
    );
    expect(card.mode).toBe(shown[1]);
    expect(card.sprite).toContain("t-cat");
  } finally {
    shell.keys([["Alt_R", false]]);
  }
}, 180_000);
