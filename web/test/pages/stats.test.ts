import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { CommandTable } from "../fake-native";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { choose, readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

/** 180 days ending today (15 January 2026), oldest first. */
function days(words: (i: number) => number) {
  const end = Date.UTC(2026, 0, 15);
  return Array.from({ length: 180 }, (_, i) => ({ day: new Date(end - (179 - i) * 86_400_000).toISOString().slice(0, 10), words: words(i) }));
}

function statsCommands(overrides: CommandTable = {}): CommandTable {
  return readyApp({
    get_dictation_summary: () => ({ words: 2500, dictations: 20, wpm: 125, saved_secs: 3000, speak_ms: 90_000, streak: 4, days: days((i) => (i === 120 ? 1000 : i === 170 ? 1500 : 0)) }),
    ...overrides,
  });
}

/** Opens Stats, with `stored` put in local storage first, as an earlier visit would leave it. */
async function openStats(commands: CommandTable = statsCommands(), stored: Record<string, string> = {}) {
  const opened = await harness.open(MAIN_PAGE, { commands });
  await opened.page.getByRole("navigation").waitFor();
  await opened.page.evaluate((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, stored);
  await opened.page.locator("button[data-route=stats]").click();
  await opened.page.locator(".mirn-insights h1").waitFor();
  return opened;
}

describe("the Stats page", () => {
  it("sets the typing speed nearest to a typing test score, the lower one on a tie", async () => {
    const { page } = await openStats();
    await page.clock.pauseAt(DEFAULT_NOW + 60_000);
    const sample = "เดี๋ยวจะส่งสรุปยอดขายให้ทีมก่อนประชุมบ่ายสามโมง ถ้าใครมีคำถามเพิ่มเติม ทักมาได้เลยนะ";
    const words = await page.evaluate(
      (text) => [...new Intl.Segmenter("th", { granularity: "word" }).segment(text)].filter((s) => s.isWordLike).length,
      sample,
    );
    await page.getByRole("button", { name: "วัดความเร็วพิมพ์ของฉัน" }).click();
    expect(await page.locator(".insights-sample").textContent()).toBe(sample);
    const area = page.getByRole("textbox", { name: "พิมพ์ประโยคตรงนี้" });
    const speed = page.getByRole("button", { name: "ความเร็วพิมพ์ของคุณ", exact: true });
    for (const [score, choice] of [[42, 40], [45, 40], [46, 50]]) {
      await area.fill(sample);
      await page.clock.runFor(Math.round((words * 60_000) / score));
      await page.getByRole("button", { name: "เสร็จแล้ว" }).click();
      await expect.poll(() => page.locator("#insights-typing-test [role=status]").textContent(), { message: String(score) }).toBe(
        `คุณพิมพ์ได้ราว ${score} คำ/นาที ตั้งไว้ที่ ${choice} คำ/นาทีแล้ว`,
      );
      expect(await speed.textContent()).toBe(`${choice} คำ/นาที`);
      expect(await page.evaluate(() => localStorage.getItem("mirn.stats.typingWpm"))).toBe(String(choice));
      await page.getByRole("button", { name: "ลองอีกครั้ง" }).click();
    }
    // Too fast to be real: under five seconds.
    await area.fill(sample);
    await page.clock.runFor(4000);
    await page.getByRole("button", { name: "เสร็จแล้ว" }).click();
    expect(await page.locator("#insights-typing-test [role=status]").textContent()).toBe("สั้นไป พิมพ์ให้ครบทั้งประโยคก่อน");
  });

  it("compares the period with the one before, and shares the chosen numbers as text and image", async () => {
    const { page } = await openStats();
    await choose(page, "ช่วงเวลา", "30 วันล่าสุด");
    expect(await page.locator("[data-figure=change]").textContent()).toBe("+50% เทียบกับ 30 วันก่อนหน้า");
    await choose(page, "ช่วงเวลา", "90 วันล่าสุด");
    expect(await page.locator("[data-figure=change]").count()).toBe(0);

    await page.getByRole("button", { name: "แชร์สรุป" }).click();
    const text = "ใช้มิรนบน Mac แล้ว: พูดไป 2,500 คำ · ประหยัดเวลาพิมพ์ราว 50 นาที · พูดติดกัน 4 วัน";
    expect(await page.locator(".insights-share-preview").textContent()).toBe(text);
    const image = page.getByRole("img", { name: text });
    expect(await image.evaluate((canvas: HTMLCanvasElement) => [canvas.width, canvas.height])).toEqual([1200, 630]);
    expect(await page.getByRole("checkbox", { name: "วันที่ถึงเป้า" }).isDisabled()).toBe(true);
    for (const name of ["คำทั้งหมด", "เวลาพิมพ์ที่ประหยัด", "พูดติดกัน"]) {
      await page.getByRole("checkbox", { name }).uncheck();
    }
    expect(await page.locator(".insights-share-preview").textContent()).toBe("เลือกตัวเลขที่มีข้อมูลอย่างน้อยหนึ่งอย่าง");
    expect(await page.locator(".insights-share-image").count()).toBe(0);
  });

  it("shares the goal days of the period chosen on the page, at the stored typing speed", async () => {
    const { page } = await openStats(statsCommands(), { "mirn.stats.dailyGoal": "100", "mirn.stats.typingWpm": "80.0" });
    // A speed stored by hand as "80.0" is the 80 of the list.
    expect(await page.getByRole("button", { name: "ความเร็วพิมพ์ของคุณ", exact: true }).textContent()).toBe("80 คำ/นาที");
    await page.getByRole("button", { name: "แชร์สรุป" }).click();
    await page.getByRole("checkbox", { name: "วันที่ถึงเป้า" }).check();
    // The goal was reached 9 and 59 days ago: once in the last 30 days, twice in 90, never in 7.
    for (const [days, met] of [[7, 0], [30, 1], [90, 2]]) {
      await choose(page, "ช่วงเวลา", `${days} วันล่าสุด`);
      expect(await page.locator(".insights-goal-line").textContent()).toContain(`ถึงเป้า ${met} จาก ${days} วันล่าสุด`);
      expect(await page.locator(".insights-share-preview").textContent()).toBe(
        `ใช้มิรนบน Mac แล้ว: พูดไป 2,500 คำ · ประหยัดเวลาพิมพ์ราว 29 นาที · พูดติดกัน 4 วัน · ถึงเป้ารายวัน ${met} จาก ${days} วัน`,
      );
    }
  });

  const languages = [
    { language: "th", texts: ["จังหวะการพูดของคุณ", "สเกล 0–250 คำ/นาที"] },
    { language: "en", texts: ["Your speaking pace", "Scale: 0–250 words/min"] },
  ];
  it.each(languages)("writes the pace gauge's labels inside its arc in $language, in a wide window and in the app's own size", async ({ language, texts }) => {
    const { page } = await openStats(statsCommands({ get_app_settings: () => settingsRecord({ app_language: language }) }));
    for (const size of [page.viewportSize()!, { width: 680, height: 570 }]) {
      await page.setViewportSize(size);
      const labels = await page.locator(".insights-gauge").evaluate((gauge) => {
        const svg = gauge.querySelector("svg")!.getBoundingClientRect();
        // The arc of radius 90 around (110, 105) in a 220 × 125 view, 17 units thick.
        const scale = svg.width / 220;
        const [cx, cy, inner] = [svg.left + 110 * scale, svg.top + 105 * scale, (90 - 17 / 2) * scale];
        return [...gauge.querySelectorAll(".insights-gauge-label, .insights-gauge-scale")].map((label) => {
          const box = label.getBoundingClientRect();
          const corners = [[box.left, box.top], [box.right, box.top], [box.left, box.bottom], [box.right, box.bottom]];
          const inside = box.width > 0 && box.bottom <= cy && corners.every(([x, y]) => Math.hypot(x - cx, y - cy) <= inner);
          return { text: label.textContent, inside };
        });
      });
      expect(labels, JSON.stringify(size)).toEqual(texts.map((text) => ({ text, inside: true })));
    }
  });
});
