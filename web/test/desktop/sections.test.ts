// Every sidebar section and every step of the wizard in the real GTK shell, at the size the
// main window opens with, in both languages: no page is wider than its area, nothing sticks
// out past its right edge, and no Thai word that WebKit's dictionary would split is broken
// across two lines. A screenshot of each screenful is saved for a person to look at after
// each run.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import en from "../../src/shared/locales/en/translation.json" with { type: "json" };
import th from "../../src/shared/locales/th/translation.json" with { type: "json" };
import { DesktopShell } from "../shell";

/** Where the screenshots go: the build folder under ctest. */
const SHOTS = process.env.MIRN_SHOTS ?? join(tmpdir(), "mirn-desktop-shots");

/** The main window's size when it first opens (the window's own setting in the program). */
const OPENING = { width: 680, height: 570 };

// In the page: what is wider than its area once the section has settled, as readable lines.
const OVERFLOW = `
  await document.fonts.ready;
  await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const content = document.querySelector(".content");
  const problems = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth) problems.push("the window scrolls sideways by " + (root.scrollWidth - root.clientWidth) + " px");
  if (content.scrollWidth > content.clientWidth) problems.push("the page is " + (content.scrollWidth - content.clientWidth) + " px wider than its area");
  const edge = content.getBoundingClientRect().left + content.clientWidth;
  // Inside a box that scrolls or clips sideways on purpose, that box's own edge counts.
  const clipped = (element) => {
    for (let up = element.parentElement; up && up !== content; up = up.parentElement) {
      if (getComputedStyle(up).overflowX !== "visible") return true;
    }
    return false;
  };
  const name = (element) => element.tagName.toLowerCase() + (element.className && typeof element.className === "string" ? "." + element.className.trim().split(/\\s+/).join(".") : "");
  for (const element of content.querySelectorAll("*")) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || box.right <= edge + 0.5) continue;
    if (getComputedStyle(element).visibility === "hidden" || clipped(element)) continue;
    const text = (element.textContent ?? "").trim().slice(0, 40);
    problems.push(name(element) + " ends " + Math.round(box.right - edge) + " px past the edge" + (text ? " (" + text + ")" : ""));
  }
  return { problems, width: innerWidth, height: innerHeight };`;

// Thai words WebKitGTK's line breaker splits inside (its dictionary holds their parts as
// words of their own): in the page a line must never end within one of them. The
// catalogue binds such a word with a word joiner, which the search looks through.
const UNBROKEN = ["แบต", "หน้าจอ", "เดสก์ท็อป"];

// In the page: each of those words that the layout splits across lines, with its text.
const BROKEN_WORDS = `
  const words = ${JSON.stringify(UNBROKEN)};
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const offsets = [];
    for (let i = 0; i < node.data.length; i += 1) if (node.data[i] !== "\u2060") offsets.push(i);
    const text = offsets.map((i) => node.data[i]).join("");
    for (const word of words) {
      for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const range = document.createRange();
        range.setStart(node, offsets[at]);
        range.setEnd(node, offsets[at + word.length - 1] + 1);
        const lines = new Set([...range.getClientRects()].filter((box) => box.width > 0).map((box) => Math.round(box.top)));
        if (lines.size > 1) found.push(word + " in " + node.data.trim().slice(0, 60));
      }
    }
  }
  return found;`;

// In the page: how many screenfuls the section's content area holds.
const SCREENS = `
  const content = document.querySelector(".content");
  return Math.max(1, Math.ceil(content.scrollHeight / content.clientHeight));`;

/** The Debug page's button that previews the wizard. */
const PREVIEW_BUTTON = { en: en.settings.debug.onboardingPreview.button, th: th.settings.debug.onboardingPreview.button };

// The pet is out: the Home page shows its card.
const PET_OUT = { enabled: true, character: "", style: "", buddy: true, card_dismissed: false };

// In the page: what a section shows once the user opened its folded or empty parts, so the
// screenshots show them too: the walking pet's further settings, and a note being written.
const UNFOLD: Record<string, string> = {
  buddy: `
    const more = await until(() => document.querySelector(".roam-more"));
    more.open = true;
    return null;`,
  notes: `
    const add = await until(() => [...document.querySelectorAll('[data-page="notes"] .notes-header button')].find((b) => !b.disabled));
    add.click();
    await until(() => document.querySelector(".notes-editor"));
    return null;`,
};

// In the page: the Buddy page's dialogs to look at, each as the user opens it: the studio's
// Colours and Draw tabs, and the move book.
const DIALOGS: Record<string, string> = {
  "studio-colours": `
    [...document.querySelectorAll(".buddy-page button")].find((b) => b.textContent.includes("🎨")).click();
    (await until(() => document.querySelectorAll("[role=dialog] [role=tab]")[1])).click();
    await until(() => document.querySelector(".buddy-colours"));
    return null;`,
  "studio-draw": `
    document.querySelectorAll("[role=dialog] [role=tab]")[3].click();
    await until(() => document.querySelector(".buddy-paints"));
    return null;`,
  "move-book": `
    document.querySelector("[role=dialog]").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await until(() => !document.querySelector(".buddy-studio-body"));
    (await until(() => document.querySelector(".buddy-book-open"))).click();
    await until(() => document.querySelector(".buddy-book"));
    return null;`,
};

for (const language of ["en", "th"] as const) {
  describe(`every section in ${language === "en" ? "English" : "Thai"}`, () => {
    let shell: DesktopShell;
    beforeAll(async () => {
      shell = await DesktopShell.start({ settings: { app_language: language, debug_mode: true, pet_roam: PET_OUT }, desktop: "managed" });
      mkdirSync(SHOTS, { recursive: true });
    });
    afterAll(async () => {
      expect(await shell?.stop()).toBe(0);
    });

    // A screenshot of every screenful of every section takes minutes on a loaded machine.
    it("fits each page within the window's opening size", async () => {
      const routes = await shell.script<string[]>(`
        await until(() => document.querySelector("nav button[data-route]"));
        return [...document.querySelectorAll("nav button[data-route]")].map((button) => button.dataset.route);`);
      expect(routes.length).toBeGreaterThan(5);
      const found: Record<string, string[]> = {};
      for (const route of routes) {
        await shell.openSection(route as Parameters<DesktopShell["openSection"]>[0]);
        if (UNFOLD[route]) await shell.script(UNFOLD[route]);
        const seen = await shell.script<{ problems: string[]; width: number; height: number }>(OVERFLOW);
        expect(seen.width).toBe(OPENING.width);
        const broken = await shell.script<string[]>(BROKEN_WORDS);
        if (seen.problems.length > 0 || broken.length > 0) found[route] = [...seen.problems, ...broken.map((word) => `broken word: ${word}`)];
        const screens = await shell.script<number>(SCREENS);
        for (let screen = 0; screen < screens; screen += 1) {
          await shell.script(`
            const content = document.querySelector(".content");
            content.scrollTop = ${screen} * content.clientHeight;
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            return null;`);
          shell.screenshot(join(SHOTS, `${language}-${route}${screen === 0 ? "" : `-${screen + 1}`}.png`), mainWindow(shell));
        }
      }
      expect(found).toEqual({});
    }, 360_000);

    it("shows the Buddy page's studio and move book", async () => {
      await shell.openSection("buddy");
      for (const [name, open] of Object.entries(DIALOGS)) {
        await shell.script(open);
        await shell.script(`
          await document.fonts.ready;
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          return null;`);
        shell.screenshot(join(SHOTS, `${language}-buddy-${name}.png`), mainWindow(shell));
      }
    }, 120_000);

    it("keeps each step of the wizard's preview whole", async () => {
      await shell.openSection("debug");
      await shell.script(`
        const button = await until(() =>
          [...document.querySelectorAll('[data-page="debug"] button')].find((b) => b.textContent === ${JSON.stringify(PREVIEW_BUTTON[language])}));
        button.click();
        await until(() => document.querySelector(".wizard"));
        return null;`);
      const found: Record<string, string[]> = {};
      for (let step = 1; step <= 7; step += 1) {
        await shell.script(`
          await until(() => document.querySelector('.wizard[data-step="${step}"]'));
          await document.fonts.ready;
          await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          return null;`);
        if (step === 2) {
          // The cartoon picker shows too: its colours and name field.
          await shell.script(`
            document.querySelector(".wizard .link-button").click();
            await until(() => document.querySelector(".wizard-name"));
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            return null;`);
        }
        const broken = await shell.script<string[]>(BROKEN_WORDS);
        if (broken.length > 0) found[`step ${step}`] = broken.map((word) => `broken word: ${word}`);
        shell.screenshot(join(SHOTS, `${language}-wizard-${step}.png`), mainWindow(shell));
        const below = await shell.script<boolean>(`
          const root = document.scrollingElement;
          if (root.scrollHeight <= root.clientHeight) return false;
          root.scrollTop = root.scrollHeight;
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          return true;`);
        if (below) shell.screenshot(join(SHOTS, `${language}-wizard-${step}-2.png`), mainWindow(shell));
        if (step < 7) {
          await shell.script(`document.querySelector(".wizard-next").click(); return null;`);
        }
      }
      expect(found).toEqual({});
    }, 360_000);
  });
}

/** The main window as the window manager keeps it. */
function mainWindow(shell: DesktopShell) {
  return shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_NORMAL"));
}
