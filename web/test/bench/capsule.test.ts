// The capsule through a scripted 60 s dictation in Chromium with the production build: each
// `mic-level` (31 a second) timed from its delivery to the end of the redraw it causes, with
// the live words arriving twice a second; long tasks are the browser's own count. The page
// thread's CPU time over the run, which other work on a shared machine does not inflate,
// gives each level's mean cost, its frames included.
import { afterAll, beforeAll, expect, it } from "vitest";
import { OVERLAY_PAGE, PageHarness } from "../harness";
import { readyApp, settingsRecord } from "../pages/fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

const LEVELS = 60 * 31;

it("draws each mic level within 4 ms (p95) through a 60 s dictation", async () => {
  const { page, emit, native } = await harness.open(OVERLAY_PAGE, {
    commands: readyApp({ get_app_settings: () => settingsRecord({ overlay_mascot: "cat" }) }),
    reducedMotion: "no-preference",
  });
  // The page listens once its script ran.
  await expect.poll(() => native.callsOf("plugin:event|listen").some((c) => c.args.event === "mic-level")).toBe(true);
  await page.locator(".capsule:not([aria-busy])").waitFor();
  await emit("show-overlay", "streaming");
  await page.locator('.capsule-card[data-mode="streaming"]').waitFor();
  await emit("recording-ready");
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  const threadMs = async () => {
    const { metrics } = (await session.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
    return (metrics.find((metric) => metric.name === "ThreadTime")?.value ?? Number.NaN) * 1000;
  };
  const cpuBefore = await threadMs();

  const result = await page.evaluate(async (count) => {
    type Fake = { __MIRN_FAKE__: { emit(event: string, payload: unknown): void } };
    const fake = (window as unknown as Fake).__MIRN_FAKE__;
    const longTasks: number[] = [];
    new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
    // A message posted after the event lands after the render the event scheduled.
    const channel = new MessageChannel();
    const settled = () =>
      new Promise<void>((done) => {
        channel.port1.onmessage = () => done();
        channel.port2.postMessage(null);
      });
    const times: number[] = [];
    let words = "";
    for (let i = 0; i < count; i++) {
      if (i % 15 === 0) {
        words += "สวัสดีครับ ";
        fake.emit("stream-text-event", { committed: words, tentative: "ทุกคน" });
        await settled();
      }
      const level = 0.5 + 0.5 * Math.sin(i / 5);
      const bands = Array.from({ length: 16 }, (_, b) => Math.max(0, level - b * 0.03));
      const started = performance.now();
      fake.emit("mic-level", bands);
      await settled();
      times.push(performance.now() - started);
    }
    await new Promise((done) => setTimeout(done, 100));
    return { times, longTasks };
  }, LEVELS);
  const cpuPerLevel = ((await threadMs()) - cpuBefore) / LEVELS;

  const sorted = [...result.times].sort((a, b) => a - b);
  const p95 = sorted[Math.floor(sorted.length * 0.95)];
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `[ BENCH ] capsule mic-level redraw over ${LEVELS} levels: median ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms; page thread CPU ${cpuPerLevel.toFixed(2)} ms a level; long tasks ${JSON.stringify(result.longTasks)}`,
  );
  await harness.finish();
  expect(p95).toBeLessThanOrEqual(4);
  expect(result.longTasks.filter((d) => d > 50)).toEqual([]);
});
