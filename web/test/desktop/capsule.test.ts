// The capsule's cards in the real GTK shell on a composited desktop, in both languages:
// WebKitGTK lays each card out at its width for the window it shows in (the page tests
// measure the same in Chromium), the pasted card's label stops before its copy button, and
// a screenshot of each card is saved for a person to look at.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { SilentMicrophone } from "../microphone";
import { DesktopShell, type XClient } from "../shell";

const SHOTS = process.env.MIRN_SHOTS ?? join(tmpdir(), "mirn-desktop-shots");

/** Resolves with check()'s first truthy answer, asking again while the machine works on. */
async function until<T>(check: () => T | undefined | false | Promise<T | undefined | false>): Promise<T> {
  for (;;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

interface Card {
  name: string;
  /** The capsule window's size for this card (the native side's sizes). */
  window: { width: number; height: number };
  /** Events that draw the card, in order, and the element that shows it is drawn. */
  events: [string, unknown][];
  drawn: string;
  /** The card's width before the zoom when the window leaves room for it, or none for a card of its text's width. */
  width: number | null;
}

const WORDS = {
  th: "วันนี้ อากาศ ดี มาก เรา ไป เดิน เล่น ที่ สวน กัน ดี ไหม แล้ว ค่อย กลับ",
  en: "one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
};

const cards = (language: "th" | "en"): Card[] => [
  {
    name: "done",
    window: { width: 416, height: 65 },
    events: [["overlay-lock", false], ["show-overlay", "transcribing"], ["overlay-copy", ["สวัสดีครับ", true]], ["overlay-done", WORDS[language]]],
    drawn: '[data-base="done"] .capsule-copy',
    width: 310,
  },
  {
    name: "notice",
    window: { width: 572, height: 65 },
    events: [["overlay-notice", "เก็บเสียงเพื่อส่งซ้ำยังไม่สำเร็จ — จะลองอีกครั้งจากคิวกู้คืน"], ["show-overlay", "notice"]],
    drawn: '.capsule-card[data-mode="notice"]',
    width: null,
  },
  {
    name: "hands-free",
    window: { width: 333, height: 91 },
    events: [["overlay-lock", true], ["show-overlay", "recording"], ["recording-ready", null]],
    drawn: ".capsule-lock",
    width: 240,
  },
  {
    name: "working",
    window: { width: 333, height: 65 },
    events: [["overlay-lock", false], ["show-overlay", "transcribing"]],
    drawn: '.capsule-card[data-mode="transcribing"] [data-base="working"]',
    width: 240,
  },
  {
    name: "live",
    window: { width: 520, height: 182 },
    events: [["show-overlay", "streaming"], ["recording-ready", null], ["stream-text-event", { committed: WORDS[language], tentative: "" }]],
    drawn: ".capsule-text",
    width: 392,
  },
];

// In the page, once the card has settled: its width in CSS px before the zoom, read as its
// share of the stage that fills the window (the two are zoomed alike in every engine), and
// where the pasted card's label ends and its copy button begins.
const MEASURE = `
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const card = document.querySelector(".capsule-card");
  await Promise.all(card.getAnimations().map((animation) => animation.finished));
  const share = card.getBoundingClientRect().width / card.parentElement.getBoundingClientRect().width;
  const label = card.querySelector('[data-base="done"] .capsule-label');
  const button = card.querySelector(".capsule-copy");
  return {
    width: Math.round(share * innerWidth / 1.3 * 10) / 10,
    room: Math.round((innerWidth / 1.3 - 2) * 10) / 10,
    overlap: label && button ? label.getBoundingClientRect().right - button.getBoundingClientRect().left : 0,
  };`;

for (const language of ["th", "en"] as const) {
  describe(`the capsule in ${language === "en" ? "English" : "Thai"}`, () => {
    const microphone = new SilentMicrophone();
    let shell: DesktopShell;
    let panel: XClient;
    beforeAll(async () => {
      shell = await DesktopShell.start({ settings: { app_language: language }, desktop: "composited", prepare: (appData) => microphone.start(appData) });
      mkdirSync(SHOTS, { recursive: true });
      await microphone.ready();
      // Nothing but the desktop stands behind the capsule.
      const main = await until(() => shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_NORMAL")));
      shell.iconify(main.id);
      await shell.script(`await until(() => document.querySelector(".capsule:not([aria-busy])")); return null;`, "recording_overlay");
      // The dictation key held down shows the capsule's window; the test then draws each card in it.
      shell.keys([["Alt_R", true]]);
      panel = await until(() => shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_UTILITY")));
    });
    afterAll(async () => {
      shell?.keys([["Alt_R", false]]);
      const code = await shell?.stop();
      microphone.stop();
      expect(code).toBe(0);
    });

    it("lays each card out at its width for its window in WebKitGTK", async () => {
      const seen: Record<string, { width: number; overlap: number }> = {};
      const wanted: Record<string, { width: number; overlap: number }> = {};
      for (const card of cards(language)) {
        shell.resize(panel.id, card.window);
        await shell.script(`await until(() => innerWidth === ${card.window.width} && innerHeight === ${card.window.height}); return null;`, "recording_overlay");
        await shell.script(
          `const emit = (event, payload) => window.__MIRN_IPC__.invoke("plugin:event|emit", { event, payload });
           for (const [event, payload] of ${JSON.stringify(card.events)}) await emit(event, payload);
           await until(() => document.querySelector(${JSON.stringify(card.drawn)}));
           return null;`,
          "recording_overlay",
        );
        const measured = await shell.script<{ width: number; room: number; overlap: number }>(MEASURE, "recording_overlay");
        seen[card.name] = { width: measured.width, overlap: Math.max(0, measured.overlap) };
        // A card of its text's width stays within the room; the others take their width, or the room.
        const width = card.width === null ? Math.min(measured.width, measured.room) : Math.min(card.width, measured.room);
        wanted[card.name] = { width, overlap: 0 };
        const shown = await until(() => shell.clients().find((client) => client.id === panel.id && client.width === card.window.width));
        shell.screenshot(join(SHOTS, `${language}-capsule-${card.name}.png`), { x: shown.x, y: shown.y, width: shown.width, height: shown.height });
      }
      // Within a tenth of a px of the rounding.
      for (const name of Object.keys(seen)) expect(Math.abs(seen[name].width - wanted[name].width), `${name}: ${JSON.stringify(seen[name])}`).toBeLessThanOrEqual(0.2);
      expect(Object.fromEntries(Object.entries(seen).map(([name, { overlap }]) => [name, overlap]))).toEqual(
        Object.fromEntries(Object.keys(wanted).map((name) => [name, 0])),
      );
    }, 240_000);
  });
}
