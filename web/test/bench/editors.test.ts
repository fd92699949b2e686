// Keystroke costs of the two big editors, in Chromium with the production build: a search
// keystroke over 100 notes of 20,000 characters (target 50 ms), and a keystroke in a word
// list of 300 entries, checked against every row (target 16 ms). A keystroke counts as done
// at the last page change it causes (the page then stays still for QUIET_MS).
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "../pages/fixtures";

const QUIET_MS = 150;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

// Types `value` into the field the way a keystroke does and answers the time to the last change.
async function keystroke(page: Page, selector: string, value: string): Promise<number> {
  await page.evaluate(
    ([target, text]) => {
      const probe = { started: performance.now(), lastChange: performance.now() };
      (window as unknown as { __keyProbe: typeof probe }).__keyProbe = probe;
      const observer = new MutationObserver(() => (probe.lastChange = performance.now()));
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      (window as unknown as { __keyObserver: MutationObserver }).__keyObserver = observer;
      const field = document.querySelector<HTMLInputElement>(target)!;
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    },
    [selector, value] as const,
  );
  for (;;) {
    const still = await page.evaluate(
      (quiet) => performance.now() - (window as unknown as { __keyProbe: { lastChange: number } }).__keyProbe.lastChange >= quiet,
      QUIET_MS,
    );
    if (still) {
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, QUIET_MS / 3));
  }
  return page.evaluate(() => {
    const w = window as unknown as { __keyProbe: { started: number; lastChange: number }; __keyObserver: MutationObserver };
    w.__keyObserver.disconnect();
    return Math.round(w.__keyProbe.lastChange - w.__keyProbe.started);
  });
}

function noteText(index: number): string {
  const words = ["ประชุม", "ลูกค้า", "morning", "ส่งงาน", "report", "ตรวจสอบ", "budget", "ทีม"];
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < 20_000 - 40; i += 1) {
    const word = i === 800 ? `searchterm${index}` : words[(i + index) % words.length];
    parts.push(word);
    length += [...word].length + 1;
  }
  return parts.join(" ").slice(0, 20_000);
}

it("redraws the notes list within 50 ms of a search keystroke over 100 long notes", async () => {
  const notes = Array.from({ length: 100 }, (_, i) => ({
    id: `n${i}`,
    text: noteText(i),
    pinned: i % 10 === 0,
    created_at: DEFAULT_NOW - i * 60_000,
    updated_at: DEFAULT_NOW - i * 30_000,
  }));
  const { page } = await harness.open(MAIN_PAGE, { commands: readyApp({ notes_list: () => notes }) });
  await page.getByRole("navigation").waitFor();
  await page.locator("button[data-route=notes]").click();
  await expect.poll(() => page.locator(".note-item").count(), { timeout: 30_000 }).toBe(100);
  const times: number[] = [];
  for (const query of ["s", "se", "sea", "searchterm", "searchterm4", "searchterm", "ประชุม", ""]) {
    times.push(await keystroke(page, "[data-page=notes] input[type=search]", query));
  }
  console.log(`[ BENCH ] notes search keystroke over 100 × 20,000: median ${median(times)} ms (${times.join(", ")})`);
  await harness.finish();
  expect(median(times)).toBeLessThanOrEqual(50);
}, 300_000);

it("checks a 300-entry word list within 16 ms of a keystroke", async () => {
  const dictionary = Array.from({ length: 300 }, (_, i) => ({ term: `คำที่${i}`, heard: [`ได้ยิน${i}`, `heard${i}`] }));
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp({
      get_account: () => ({ me: { now: "2026-01-15T02:00:00Z", email: "user@example.com", dictionary, min_version: "0.0.0" }, online: true }),
      snippets_list: () => [],
      learn_list: () => [],
    }),
  });
  await page.getByRole("navigation").waitFor();
  await page.locator("button[data-route=words]").click();
  await expect.poll(() => page.locator(".dict-row").count(), { timeout: 30_000 }).toBe(300);
  const field = ".dict-row:nth-child(150) input";
  const times: number[] = [];
  for (const value of ["คำที่14", "คำที่1", "คำที่149", "คำที่149x", "คำที่0", "คำที่149"]) {
    times.push(await keystroke(page, field, value));
  }
  console.log(`[ BENCH ] word list keystroke over 300 entries: median ${median(times)} ms (${times.join(", ")})`);
  await harness.finish();
  expect(median(times)).toBeLessThanOrEqual(16);
}, 300_000);
