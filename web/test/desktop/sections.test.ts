// Every sidebar section in the real GTK shell, at the size the main window opens with, in
// both languages: no page is wider than its area and nothing sticks out past its right
// edge. A screenshot of each section is saved for a person to look at after each run.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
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

for (const language of ["en", "th"] as const) {
  describe(`every section in ${language === "en" ? "English" : "Thai"}`, () => {
    let shell: DesktopShell;
    beforeAll(async () => {
      shell = await DesktopShell.start({ settings: { app_language: language }, desktop: "managed" });
      mkdirSync(SHOTS, { recursive: true });
    });
    afterAll(async () => {
      expect(await shell?.stop()).toBe(0);
    });

    it("fits each page within the window's opening size", async () => {
      const routes = await shell.script<string[]>(`
        await until(() => document.querySelector("nav button[data-route]"));
        return [...document.querySelectorAll("nav button[data-route]")].map((button) => button.dataset.route);`);
      expect(routes.length).toBeGreaterThan(5);
      const found: Record<string, string[]> = {};
      for (const route of routes) {
        await shell.openSection(route as Parameters<DesktopShell["openSection"]>[0]);
        const seen = await shell.script<{ problems: string[]; width: number; height: number }>(OVERFLOW);
        expect(seen.width).toBe(OPENING.width);
        if (seen.problems.length > 0) found[route] = seen.problems;
        const main = shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_NORMAL"));
        shell.screenshot(join(SHOTS, `${language}-${route}.png`), main);
      }
      expect(found).toEqual({});
    });
  });
}
