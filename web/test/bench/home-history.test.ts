// Home's first screen over a history of 100,000 dictations: the built program (MIRN_EXE) on
// the simulated platform serves its own history database; Chromium runs the production
// page. Timed from the click on Home's sidebar button to the last change it causes.
// Target: 100 ms.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { keepEveryRow, writeLongHistory } from "../history-db";
import { NativePeer, forwardTo } from "../native/peer";
import { readyApp } from "../pages/fixtures";
import { median, timeToStill, watch, type Probe } from "./still";

const ROWS = 100_000;
const RUNS = 5;
const TARGET_MS = 100;

const harness = new PageHarness();
let app: NativePeer | undefined;

beforeAll(async () => {
  if (!process.env.MIRN_EXE) return;
  app = await NativePeer.startApp({
    prepare: (appData) => {
      keepEveryRow(appData);
      writeLongHistory(appData, ROWS, DEFAULT_NOW / 1000 - 60);
    },
  });
  await harness.start();
}, 300_000);
afterAll(async () => {
  if (!app) return;
  await harness.stop();
  app.stop();
});

it.skipIf(!process.env.MIRN_EXE)("renders Home's first screen from 100,000 history rows within 100 ms", async () => {
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp(forwardTo(() => app!, ["get_history_entries", "get_retry_queue", "get_recovery_status", "get_dictation_summary"])),
  });
  // The app has opened (and indexed) its history once before the runs.
  await page.locator(".history-row").first().waitFor({ timeout: 240_000 });
  await watch(page);
  const renders: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    await timeToStill(page, { route: "help" });
    renders.push(await timeToStill(page, { route: "home" }));
    expect(await page.locator(".history-row").count()).toBeGreaterThanOrEqual(30);
  }
  const longTasks = await page.evaluate(() => (window as unknown as { __benchProbe: Probe }).__benchProbe.longTasks.map(Math.round));
  const render = median(renders);
  console.log(
    `[ BENCH ] home first screen over ${ROWS} history rows: median ${render} ms (${renders.join(", ")}), ` +
      `long tasks over 50 ms: ${longTasks.length}${longTasks.length ? ` (${longTasks.join(", ")} ms)` : ""}`,
  );
  await harness.finish();
  expect(render).toBeLessThanOrEqual(TARGET_MS);
}, 600_000);
