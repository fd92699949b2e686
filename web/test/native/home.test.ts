// The Home page against the built program's own history: a real history database with rows
// of today and of yesterday, listed, widened to the week and searched through the app's
// search index.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { keepEveryRow, writeHistory } from "../history-db";
import { readyApp } from "../pages/fixtures";
import { forwardTo, NativePeer } from "./peer";

const MARKUP = "<b>ตัวหนา</b> & <i>เอียง</i>";
const seconds = (iso: string) => Date.parse(iso) / 1000;

const harness = new PageHarness();
let app: NativePeer;

beforeAll(async () => {
  app = await NativePeer.startApp({
    prepare: (appData) => {
      keepEveryRow(appData);
      writeHistory(appData, [
        { at: seconds("2026-01-14T20:00:00+07:00"), text: "เมื่อวานคุยเรื่องงบประมาณ" },
        { at: seconds("2026-01-15T08:00:00+07:00"), text: "นัดประชุมพรุ่งนี้บ่ายสอง", polished: "นัดประชุมพรุ่งนี้ บ่ายสองโมง" },
        { at: seconds("2026-01-15T08:30:00+07:00"), text: MARKUP },
      ]);
    },
  });
  await harness.start();
}, 120_000);
afterAll(async () => {
  await harness.stop();
  app?.stop();
});

it("lists today's rows from the history database, then the week, and finds a word through the app's search", async () => {
  const { page } = await harness.open(MAIN_PAGE, {
    now: DEFAULT_NOW,
    commands: readyApp(
      forwardTo(() => app, ["get_history_entries", "search_history_entries", "get_retry_queue", "get_recovery_status", "get_dictation_summary"]),
    ),
  });
  const texts = page.locator(".history-row-text");
  await expect.poll(() => texts.allTextContents(), { timeout: 20_000 }).toEqual([MARKUP, "นัดประชุมพรุ่งนี้ บ่ายสองโมง"]);
  expect(await page.locator(".history-row-text b, .history-row-text i").count()).toBe(0);
  expect(await page.locator(".history-row-time").first().textContent()).toBe("15 มกราคม 2569 เวลา 08:30");
  expect(await page.locator(".home-history-title").textContent()).toBe("วันนี้");

  await page.getByRole("button", { name: "ดูทั้ง 7 วัน →" }).click();
  await expect.poll(() => texts.allTextContents()).toEqual([MARKUP, "นัดประชุมพรุ่งนี้ บ่ายสองโมง", "เมื่อวานคุยเรื่องงบประมาณ"]);

  await page.getByRole("searchbox").fill("ประชุม");
  await expect.poll(() => page.locator(".history-row-text mark").allTextContents(), { timeout: 20_000 }).toEqual(["ประชุม"]);
  expect(await texts.allTextContents()).toEqual(["นัดประชุมพรุ่งนี้ บ่ายสองโมง"]);
  await harness.finish();
}, 120_000);
