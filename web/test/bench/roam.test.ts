// The walking-pet chooser in Chromium: drawing the 30 breed pictures of its two tabs.
import { resolve } from "node:path";
import { chromium, type Browser, type CDPSession } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { installFakeBridge } from "../fake-bridge";
import { CHROMIUM, CHROMIUM_ARGS } from "../harness";
import { bundleScript } from "../pages/mascot/bundle";

// A bare page with the real clock; the bridge answers every call at once with nothing.
let browser: Browser;
let script: string;

beforeAll(async () => {
  [browser, script] = await Promise.all([
    chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true }),
    bundleScript(resolve(import.meta.dirname, "roam-entry.tsx")),
  ]);
});
afterAll(() => browser?.close());

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The machine is shared: other work only ever adds time, so the best run is the cost.
const best = (values: number[]) => Math.min(...values);

type Times = { drawn: number; decoded: number; cpu?: number };

/** The page thread's CPU time in ms, which other work on a shared machine does not inflate. */
async function threadMs(session: CDPSession): Promise<number> {
  const { metrics } = (await session.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
  return (metrics.find((metric) => metric.name === "ThreadTime")?.value ?? Number.NaN) * 1000;
}

async function run(style: string): Promise<Times> {
  // A fresh context each time, so that no picture comes from an earlier run's cache.
  const context = await browser.newContext();
  await context.addInitScript({
    content: `(${installFakeBridge.toString()})(window, {label: "main", os: {platform: "macos", version: "14.5"}},
      async (cmd) => ({ resolve: cmd === "pet_extras_index" ? "{}" : cmd.startsWith("plugin:event") ? 1 : [] }));`,
  });
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send("Performance.enable");
  await page.evaluate(script);
  await page.evaluate(() => (window as unknown as { __roamBench: { warm(): Promise<void> } }).__roamBench.warm());
  const before = await threadMs(session);
  const times = await page.evaluate(
    (look) => (window as unknown as { __roamBench: { thirtyPictures(s: string): Promise<Times> } }).__roamBench.thirtyPictures(look),
    style,
  );
  times.cpu = (await threadMs(session)) - before;
  await context.close();
  return times;
}

it.each([
  ["photo", ""],
  ["chibi", "chibi"],
])("draws the chooser's 30 %s pictures within 150 ms", { timeout: 120_000 }, async (name, style) => {
  const runs: Times[] = [];
  for (let i = 0; i < 5; i++) runs.push(await run(style));
  const line = (values: number[]) => `best ${best(values).toFixed(1)} ms, median ${median(values).toFixed(1)} ms (${values.map((r) => r.toFixed(1)).join(", ")})`;
  console.log(`[ BENCH ] chooser, 30 ${name} pictures on screen: ${line(runs.map((r) => r.drawn))}`);
  console.log(`[ BENCH ] chooser, 30 ${name} pictures decoded: ${line(runs.map((r) => r.decoded))}`);
  console.log(`[ BENCH ] chooser, page thread CPU for both tabs: ${line(runs.map((r) => r.cpu!))}`);
  // The pictures are on screen once laid out and painted; the strips decode off the page thread.
  expect(best(runs.map((r) => r.drawn))).toBeLessThanOrEqual(150);
});
