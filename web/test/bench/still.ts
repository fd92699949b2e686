// A render timed from what starts it to the last change of the page it causes (the page
// then stays still for QUIET_MS), with the browser's own count of long tasks.
import type { Page } from "playwright-core";

const QUIET_MS = 150;

export interface Probe {
  started: number;
  lastChange: number;
  longTasks: number[];
}

// Watches the page's changes and long tasks from now on.
export function watch(page: Page): Promise<void> {
  return page.evaluate(() => {
    const probe = { started: 0, lastChange: 0, longTasks: [] as number[] };
    (window as unknown as { __benchProbe: Probe }).__benchProbe = probe;
    new MutationObserver(() => (probe.lastChange = performance.now())).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    new PerformanceObserver((list) => probe.longTasks.push(...list.getEntries().map((entry) => entry.duration))).observe({
      type: "longtask",
    });
  });
}

/** What starts a render: a click on a section's sidebar button, or a native event. */
export type Start = { route: string } | { event: string; payload: unknown };

// Starts the render in the page and answers the time to the last change it caused.
export async function timeToStill(page: Page, start: Start): Promise<number> {
  await page.evaluate((what) => {
    const probe = (window as unknown as { __benchProbe: Probe }).__benchProbe;
    probe.started = performance.now();
    probe.lastChange = probe.started;
    if ("route" in what) {
      document.querySelector<HTMLButtonElement>(`button[data-route="${what.route}"]`)?.click();
    } else {
      (window as unknown as { __MIRN_FAKE__: { emit(e: string, p: unknown): void } }).__MIRN_FAKE__.emit(what.event, what.payload);
    }
  }, start);
  for (;;) {
    const still = await page.evaluate(
      (quiet) => performance.now() - (window as unknown as { __benchProbe: Probe }).__benchProbe.lastChange >= quiet,
      QUIET_MS,
    );
    if (still) {
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, QUIET_MS / 3));
  }
  return page.evaluate(() => {
    const probe = (window as unknown as { __benchProbe: Probe }).__benchProbe;
    return Math.round(probe.lastChange - probe.started);
  });
}

export const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

