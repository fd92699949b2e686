// Load of the main page to the sidebar app, through the fake bridge, in the page harness.
// The bare overlay page is measured beside it: on a busy machine the browser's own load
// time dominates, and the difference is what the app's start costs.
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { MAIN_PAGE, OVERLAY_PAGE, PageHarness } from "../harness";
import { readyApp } from "../pages/fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

async function medianReload(page: Page, ready: Locator): Promise<{ median: number; all: number[] }> {
  await ready.waitFor({ state: "attached" });
  const all: number[] = [];
  for (let run = 0; run < 7; run += 1) {
    const started = performance.now();
    await page.reload({ waitUntil: "commit" });
    await ready.waitFor({ state: "attached" });
    all.push(Math.round(performance.now() - started));
  }
  const sorted = [...all].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], all };
}

it("loads to the sidebar app within 300 ms", async () => {
  const overlay = await harness.open(OVERLAY_PAGE, { commands: readyApp() });
  const bare = await medianReload(overlay.page, overlay.page.locator(".capsule"));
  const main = await harness.open(MAIN_PAGE, { commands: readyApp() });
  const app = await medianReload(main.page, main.page.getByRole("navigation"));
  console.log(`[ BENCH ] main page load to sidebar app: median ${app.median} ms (${app.all.join(", ")})`);
  console.log(`[ BENCH ] bare overlay page load: median ${bare.median} ms (${bare.all.join(", ")})`);
  await harness.finish();
  expect(app.median).toBeLessThanOrEqual(300);
});
