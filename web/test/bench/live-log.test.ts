// The Debug page's live log under a burst: 1,500 log://log records, arriving as the
// native side delivers them (a task per small group), must not block the page's thread
// for more than 50 ms at a time, neither while they arrive nor when the batch is drawn.
import { afterAll, beforeAll, expect, it } from "vitest";
import { MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "../pages/fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

const RECORDS = 1500;
const PER_TASK = 25;
const LONG_TASK_MS = 50;

it("draws a burst of 1,500 log records without a long task", async () => {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp({}, { debug_mode: true }) });
  const { page } = opened;
  await page.getByRole("navigation").waitFor();
  await opened.emit("navigate", "debug");
  await page.locator(".live-logs-empty").waitFor();
  await expect.poll(() => opened.native.callsOf("plugin:event|listen").some((call) => call.args.event === "log://log")).toBe(true);

  await page.evaluate(() => {
    const seen: number[] = [];
    (window as unknown as { __longTasks: number[] }).__longTasks = seen;
    new PerformanceObserver((list) => seen.push(...list.getEntries().map((entry) => entry.duration))).observe({ type: "longtask" });
  });
  const started = Date.now();
  await page.evaluate(
    ([total, perTask]) =>
      new Promise<void>((done) => {
        const fake = (window as unknown as { __MIRN_FAKE__: { emit(e: string, p: unknown): void } }).__MIRN_FAKE__;
        const channel = new MessageChannel();
        let sent = 0;
        channel.port1.onmessage = () => {
          for (let i = 0; i < perTask && sent < total; i += 1, sent += 1) {
            fake.emit("log://log", { level: (sent % 5) + 1, message: `mirn_app_lib::bench: record ${sent} with some detail` });
          }
          if (sent < total) channel.port2.postMessage(null);
          else done();
        };
        channel.port2.postMessage(null);
      }),
    [RECORDS, PER_TASK] as const,
  );
  await expect.poll(() => page.locator(".live-log-line").count()).toBe(1000);
  // Lets the browser report the drawing task's entry. The page clock runs on its own here:
  // React slices its work by the page's time.
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done();
        channel.port2.postMessage(null);
      }),
  );
  const longTasks = await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks.map(Math.round));
  console.log(`[ BENCH ] live log: ${RECORDS} records in ${Date.now() - started} ms, long tasks over ${LONG_TASK_MS} ms: ${longTasks.length}${longTasks.length ? ` (${longTasks.join(", ")} ms)` : ""}`);
  await harness.finish();
  expect(longTasks.filter((ms) => ms > LONG_TASK_MS)).toEqual([]);
}, 120_000);
