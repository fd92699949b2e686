// The capsule through a scripted 60 s dictation in Chromium with the production build and the
// page's own clock and frames: a `mic-level` 31 times a second and the live words twice a
// second, as the native side sends them. Each level's draw time is the page work it causes:
// from its delivery to the end of the render it scheduled, plus the main-thread part of the
// frame that shows it (the wait for that frame is idle time, not work). Long tasks are the
// browser's own; the page thread's CPU time over the run gives each level's mean cost.
import { loadavg } from "node:os";
import { afterAll, beforeAll, expect, it } from "vitest";
import { OVERLAY_PAGE, PageHarness } from "../harness";
import { readyApp, settingsRecord } from "../pages/fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

const SECONDS = 60;
const RATE_HZ = 31;
const LEVELS = SECONDS * RATE_HZ;

function load(): string {
  return loadavg()
    .map((value) => value.toFixed(2))
    .join(" ");
}

it(
  "draws each mic level within 4 ms (p95) through a 60 s dictation",
  async () => {
    const { page, emit, native } = await harness.open(OVERLAY_PAGE, {
      commands: readyApp({ get_app_settings: () => settingsRecord({ overlay_mascot: "cat" }) }),
      reducedMotion: "no-preference",
      pageClock: false,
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
    const loadBefore = load();
    const cpuBefore = await threadMs();

    const result = await page.evaluate(
      async ({ count, rate }) => {
        type Fake = { __MIRN_FAKE__: { emit(event: string, payload: unknown): void } };
        const fake = (window as unknown as Fake).__MIRN_FAKE__;
        const longTasks: number[] = [];
        new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
        const channel = new MessageChannel();
        const nextMessage = () =>
          new Promise<void>((done) => {
            channel.port1.onmessage = () => done();
            channel.port2.postMessage(null);
          });
        // React queues its render from a microtask the event's state change scheduled; a
        // message posted from a later microtask lands after that render.
        const rendered = () => new Promise<void>((done) => queueMicrotask(() => void nextMessage().then(done)));
        // A message posted from a frame callback lands once that frame's style, layout and paint ran.
        const frameWork = () =>
          new Promise<number>((done) =>
            requestAnimationFrame(() => {
              const began = performance.now();
              void nextMessage().then(() => done(performance.now() - began));
            }),
          );
        const until = (at: number) => new Promise((done) => setTimeout(done, Math.max(0, at - performance.now())));

        const draws: number[] = [];
        const scripts: number[] = [];
        const latencies: number[] = [];
        let words = "";
        const start = performance.now();
        for (let i = 0; i < count; i++) {
          await until(start + (i * 1000) / rate);
          if (i % 15 === 0) {
            words += "สวัสดีครับ ";
            fake.emit("stream-text-event", { committed: words, tentative: "ทุกคน" });
            await rendered();
          }
          const level = 0.5 + 0.5 * Math.sin(i / 5);
          const bands = Array.from({ length: 16 }, (_, b) => Math.max(0, level - b * 0.03));
          const arrived = performance.now();
          fake.emit("mic-level", bands);
          await rendered();
          const script = performance.now() - arrived;
          const frame = await frameWork();
          scripts.push(script);
          draws.push(script + frame);
          latencies.push(performance.now() - arrived);
        }
        await new Promise((done) => setTimeout(done, 100));
        return { draws, scripts, latencies, longTasks, seconds: (performance.now() - start) / 1000 };
      },
      { count: LEVELS, rate: RATE_HZ },
    );
    const cpuPerLevel = ((await threadMs()) - cpuBefore) / LEVELS;

    const at = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.floor(values.length * q)];
    const p95 = at(result.draws, 0.95);
    console.log(
      `[ BENCH ] capsule mic-level draw over ${LEVELS} levels in ${result.seconds.toFixed(1)} s: median ${at(result.draws, 0.5).toFixed(2)} ms, ` +
        `p95 ${p95.toFixed(2)} ms, max ${at(result.draws, 0.9999).toFixed(2)} ms (before the frame: median ${at(result.scripts, 0.5).toFixed(2)} ms, p95 ${at(result.scripts, 0.95).toFixed(2)} ms); to the shown frame median ${at(result.latencies, 0.5).toFixed(1)} ms; ` +
        `page thread CPU ${cpuPerLevel.toFixed(2)} ms a level; long tasks ${JSON.stringify(result.longTasks.map(Math.round))}; ` +
        `load ${loadBefore} before, ${load()} after`,
    );
    await harness.finish();
    expect(p95).toBeLessThanOrEqual(4);
    expect(result.longTasks.filter((d) => d > 50)).toEqual([]);
  },
  (SECONDS + 60) * 1000,
);
