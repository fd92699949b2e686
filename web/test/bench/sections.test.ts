// Each section's first render and its redraw on an event, in Chromium with the production
// build and the fake bridge. A render counts as done at the last change of the page that
// it causes (the page then stays still for QUIET_MS); long tasks are the browser's own
// count of main-thread tasks over 50 ms. A section's page sets its targets in its row.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { RouteName } from "../../src/main/shell/sections";
import { MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "../pages/fixtures";
import { median, timeToStill, watch, type Probe } from "./still";

interface SectionBench {
  route: RouteName;
  /** The event whose redraw is measured while the section shows. */
  event: string;
  payload: unknown;
  targets?: { firstRenderMs?: number; redrawMs?: number };
}

const SETTINGS_CHANGED = { event: "settings-changed", payload: { setting: "theme", value: "system" } };

// Home with 3,000 rows of today loaded (a hundred pages scrolled in from a larger history);
// the live update is a retried row's text arriving.
const LOADED_ROWS = 3000;
const historyRow = (id: number) => ({
  id,
  file_name: `mirn-${id}.wav`,
  timestamp: Math.floor(Date.parse("2026-01-15T08:00:00+07:00") / 1000) + id,
  saved: false,
  title: "",
  transcription_text: `ข้อความที่พูดไว้ลำดับที่ ${id} สำหรับทดสอบความเร็วของรายการ`,
  post_processed_text: null,
  post_process_prompt: null,
  post_process_requested: false,
});
const HISTORY_COMMANDS = {
  get_history_entries: () => ({ entries: Array.from({ length: LOADED_ROWS }, (_, i) => historyRow(LOADED_ROWS - i)), has_more: true }),
  get_retry_queue: () => [],
  get_recovery_status: () => ({ active: 0, pending: 0, failed: 0, blocked: 0, expires_at: null }),
  get_dictation_summary: () => ({ words: 100, dictations: 3, wpm: null, saved_secs: 0, speak_ms: 1000, streak: 1, days: [{ day: "2026-01-15", words: 100 }] }),
};

const SECTIONS: SectionBench[] = [
  {
    route: "home",
    event: "history-update-payload",
    payload: { action: "updated", entry: { ...historyRow(1500), transcription_text: "ข้อความที่ถอดใหม่" } },
    targets: { redrawMs: 16 },
  },
  { route: "words", ...SETTINGS_CHANGED },
  { route: "buddy", ...SETTINGS_CHANGED },
  { route: "stats", event: "stats-changed", payload: null },
  { route: "notes", ...SETTINGS_CHANGED },
  { route: "debug", ...SETTINGS_CHANGED },
  { route: "account", ...SETTINGS_CHANGED },
  { route: "general", ...SETTINGS_CHANGED },
  { route: "help", ...SETTINGS_CHANGED },
];

const RUNS = 5;

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());

it("measures each section's first render and its redraw on an event", async () => {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp(HISTORY_COMMANDS, { debug_mode: true }) });
  const { page } = opened;
  await page.getByRole("navigation").waitFor();
  await watch(page);
  const failures: string[] = [];
  for (const section of SECTIONS) {
    const away = section.route === "home" ? "help" : "home";
    const renders: number[] = [];
    const redraws: number[] = [];
    const longTasksBefore = await page.evaluate(() => (window as unknown as { __benchProbe: Probe }).__benchProbe.longTasks.length);
    for (let run = 0; run < RUNS; run += 1) {
      await timeToStill(page, { route: away });
      renders.push(await timeToStill(page, { route: section.route }));
      await page.locator(`[data-page="${section.route}"]`).waitFor({ state: "attached" });
      redraws.push(await timeToStill(page, { event: section.event, payload: section.payload }));
    }
    const longTasks = await page.evaluate(
      (from) => (window as unknown as { __benchProbe: Probe }).__benchProbe.longTasks.slice(from).map(Math.round),
      longTasksBefore,
    );
    const render = median(renders);
    const redraw = median(redraws);
    console.log(
      `[ BENCH ] section ${section.route}: first render median ${render} ms (${renders.join(", ")}), ` +
        `redraw on ${section.event} median ${redraw} ms (${redraws.join(", ")}), ` +
        `long tasks over 50 ms: ${longTasks.length}${longTasks.length ? ` (${longTasks.join(", ")} ms)` : ""}`,
    );
    const { firstRenderMs, redrawMs } = section.targets ?? {};
    if (firstRenderMs !== undefined && render > firstRenderMs) {
      failures.push(`${section.route}: first render ${render} ms > ${firstRenderMs} ms`);
    }
    if (redrawMs !== undefined && redraw > redrawMs) {
      failures.push(`${section.route}: redraw ${redraw} ms > ${redrawMs} ms`);
    }
  }
  await harness.finish();
  expect(failures).toEqual([]);
}, 600_000);
