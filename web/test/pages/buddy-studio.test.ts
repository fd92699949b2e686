// The Buddy page's dress-up studio at the main window's opening size, in both languages.
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { MAIN_PAGE, PageHarness } from "../harness";
import { readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

it.each(["th", "en"])("keeps the studio dialog's height on every tab in %s", async (language) => {
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp({ get_app_settings: () => settingsRecord({ app_language: language, overlay_mascot: "mic" }) }),
  });
  await page.setViewportSize({ width: 680, height: 570 });
  await page.locator("button[data-route=buddy]").click();
  await page.locator(".buddy-tiles").waitFor();
  await page.locator(".buddy-page button", { hasText: "🎨" }).click();
  const dialog = page.getByRole("dialog");
  const tabs = dialog.getByRole("tab");
  const heights: number[] = [];
  for (let i = 0; i < (await tabs.count()); i += 1) {
    await tabs.nth(i).click();
    await expect.poll(() => tabs.nth(i).getAttribute("aria-selected")).toBe("true");
    heights.push(await dialog.evaluate((element) => Math.round(element.getBoundingClientRect().height)));
  }
  expect(heights.length).toBe(5);
  expect(new Set(heights).size, heights.join(", ")).toBe(1);
});
