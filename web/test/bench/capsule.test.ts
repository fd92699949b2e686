// The capsule through a scripted dictation in Chromium with the production build and the
// page's own clock and frames: a `mic-level` 31 times a second and the live words twice a
// second, as the native side sends them, for each look a user may have: the cat, the default
// microphone, the plain look and the microphone while it plays its move that follows the
// voice. The measure is the page thread's CPU time per level: other work on a shared machine
// delays the page's frames but does not add to its own CPU time, as it adds to wall time.
// A busy machine still makes every task dearer, so the same time without levels is printed
// beside it: what the shown capsule costs the page while the user says nothing.
import { loadavg } from "node:os";
import { afterAll, beforeAll, expect, it } from "vitest";
import { OVERLAY_PAGE, PageHarness } from "../harness";
import { readyApp, settingsRecord } from "../pages/fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

const SECONDS = 20;
/** The same speech without levels, for the cost of the capsule alone. */
const QUIET_SECONDS = 5;
const RATE_HZ = 31;
// The move that follows the voice lasts 3 s.
const MOVE_SECONDS = 3;

function load(): string {
  return loadavg()
    .map((value) => value.toFixed(2))
    .join(" ");
}

interface Look {
  name: string;
  mascot: string;
  /** Only the levels while the buddy plays its move that follows the voice. */
  following?: boolean;
}

const LOOKS: Look[] = [
  { name: "the cat", mascot: "cat" },
  { name: "the microphone", mascot: "mic" },
  { name: "the plain look", mascot: "classic" },
  { name: "the microphone's voice-led move", mascot: "mic", following: true },
];

it.each(LOOKS)(
  "costs the page at most 2 ms of CPU a mic level with $name",
  async ({ name, mascot, following = false }) => {
    const { page, emit, native } = await harness.open(OVERLAY_PAGE, {
      commands: readyApp({
        get_app_settings: () =>
          settingsRecord({ overlay_mascot: mascot, buddy_mood: "normal", buddy_progress: { seen: {}, fresh: [], days: 0 } }),
      }),
      reducedMotion: "no-preference",
      pageClock: false,
    });
    if (following) {
      // With every draw at 0.76, on the buddy's first day, the microphone's first move is the one that follows the voice.
      // The harness seeds its own draws, before or after this script: its assignment is ignored.
      await page.addInitScript("Object.defineProperty(Math, 'random', { get: () => () => 0.76, set() {}, configurable: true });");
      await page.reload();
    }
    // The page listens once its script ran.
    await expect.poll(() => native.callsOf("plugin:event|listen").some((c) => c.args.event === "mic-level")).toBe(true);
    await page.locator(".capsule:not([aria-busy])").waitFor();
    await emit("show-overlay", "streaming");
    await page.locator('.capsule-card[data-mode="streaming"]').waitFor();
    await emit("recording-ready");
    // The page speaks: a level 31 times a second and the live words twice a second, for
    // `count` levels, or, with `moving`, while the buddy plays (or until it plays) its move
    // that follows the voice. `quiet` sends the words alone, at the same times.
    const speak = (count: number, moving?: boolean, quiet = false) =>
      page.evaluate(
        async ({ count, rate, moving, quiet }) => {
          type Fake = { __MIRN_FAKE__: { emit(event: string, payload: unknown): void } };
          const fake = (window as unknown as Fake).__MIRN_FAKE__;
          const longTasks: number[] = [];
          new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
          const until = (at: number) => new Promise((done) => setTimeout(done, Math.max(0, at - performance.now())));
          const playing = () => document.querySelector(".capsule-card .msprite[data-lv]") !== null;
          let words = "";
          let levels = 0;
          const start = performance.now();
          for (let i = 0; i < count && (moving === undefined || playing() === moving); i++) {
            await until(start + (i * 1000) / rate);
            if (i % 15 === 0) {
              words += "สวัสดีครับ ";
              fake.emit("stream-text-event", { committed: words, tentative: "ทุกคน" });
            }
            // Loud speech would bring the moves that answer it; the voice-led move wants a steady voice.
            const level = moving === undefined ? 0.5 + 0.5 * Math.sin(i / 5) : 0.2 + 0.08 * Math.sin(i / 5);
            if (!quiet) fake.emit("mic-level", Array.from({ length: 16 }, (_, b) => Math.max(0, level - b * 0.03)));
            levels += 1;
          }
          // The last level's frame.
          await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
          return { levels, longTasks, seconds: (performance.now() - start) / 1000 };
        },
        { count, rate: RATE_HZ, moving, quiet },
      );
    const session = await page.context().newCDPSession(page);
    await session.send("Performance.enable");
    const threadMs = async () => {
      const { metrics } = (await session.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
      return (metrics.find((metric) => metric.name === "ThreadTime")?.value ?? Number.NaN) * 1000;
    };
    // The move comes a second or two into the speech.
    if (following) await speak(10 * RATE_HZ, false);

    const loadBefore = load();
    const cpuBefore = await threadMs();
    const result = await speak((following ? MOVE_SECONDS : SECONDS) * RATE_HZ, following ? true : undefined);
    const cpuPerLevel = ((await threadMs()) - cpuBefore) / result.levels;
    const cpuQuietBefore = await threadMs();
    const quiet = await speak(QUIET_SECONDS * RATE_HZ, undefined, true);
    const cpuQuiet = ((await threadMs()) - cpuQuietBefore) / quiet.levels;

    console.log(
      `[ BENCH ] capsule mic levels with ${name}: page thread CPU ${cpuPerLevel.toFixed(2)} ms a level over ${result.levels} levels ` +
        `in ${result.seconds.toFixed(1)} s (${cpuQuiet.toFixed(2)} ms in a level's time without levels); ` +
        `long tasks ${JSON.stringify(result.longTasks.map(Math.round))}; load ${loadBefore} before, ${load()} after`,
    );
    await harness.finish();
    // Most of the move's 3 s were measured.
    if (following) expect(result.levels).toBeGreaterThan(60);
    expect(cpuPerLevel).toBeLessThanOrEqual(2);
  },
  (SECONDS + QUIET_SECONDS + 60) * 1000,
);
