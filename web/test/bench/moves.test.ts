// The buddy's moves in Chromium: compiling all 129 once per page, and the director's work
// for each mic-level event.
import { resolve } from "node:path";
import { chromium, type Browser, type CDPSession } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { CHROMIUM, CHROMIUM_ARGS } from "../harness";
import { bundleScript } from "../pages/mascot/bundle";

// A bare page with the real clock: the page harness's installed clock would stop the timing.
let browser: Browser;
let script: string;

beforeAll(async () => {
  [browser, script] = await Promise.all([
    chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true }),
    bundleScript(resolve(import.meta.dirname, "moves-entry.ts")),
  ]);
});
afterAll(() => browser?.close());

type Bench = { compileAll(): [number, number]; directorStep(steps: number): number };

async function inFreshPage<T>(run: (bench: Bench) => T | Promise<T>, arg?: unknown): Promise<T> {
  const page = await browser.newPage();
  await page.evaluate(script);
  const result = await page.evaluate(run as (arg: unknown) => T, arg);
  await page.close();
  return result;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The machine is shared: other work only ever adds time, so the best run is the cost.
const best = (values: number[]) => Math.min(...values);

/** The page thread's CPU time in ms, which other work on a shared machine does not inflate. */
async function threadMs(session: CDPSession): Promise<number> {
  const { metrics } = (await session.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
  return (metrics.find((metric) => metric.name === "ThreadTime")?.value ?? Number.NaN) * 1000;
}

it("compiles all 129 moves within 50 ms", async () => {
  const runs: [number, number][] = [];
  const cpu: number[] = [];
  for (let run = 0; run < 9; run++) {
    const page = await browser.newPage();
    const session = await page.context().newCDPSession(page);
    await session.send("Performance.enable");
    await page.evaluate(script);
    const before = await threadMs(session);
    runs.push(await page.evaluate(() => (window as unknown as { __moveBench: Bench }).__moveBench.compileAll()));
    cpu.push((await threadMs(session)) - before);
    await page.close();
  }
  const compile = runs.map(([ms]) => ms);
  const insert = runs.map(([, ms]) => ms);
  const line = (values: number[]) => `best ${best(values).toFixed(1)} ms, median ${median(values).toFixed(1)} ms (${values.map((r) => r.toFixed(1)).join(", ")})`;
  console.log(`[ BENCH ] compiling all moves: ${line(compile)}`);
  console.log(`[ BENCH ] adding all their styles: ${line(insert)}`);
  console.log(`[ BENCH ] page thread CPU for both: ${line(cpu)}`);
  expect(best(compile)).toBeLessThanOrEqual(50);
});

it("takes at most 0.1 ms per mic-level step of the director", async () => {
  const runs: number[] = [];
  for (let run = 0; run < 5; run++) {
    runs.push(await inFreshPage(() => (window as unknown as { __moveBench: Bench }).__moveBench.directorStep(20_000)));
  }
  console.log(`[ BENCH ] director step: best ${(best(runs) * 1000).toFixed(2)} µs, median ${(median(runs) * 1000).toFixed(2)} µs`);
  expect(best(runs)).toBeLessThanOrEqual(0.1);
});
