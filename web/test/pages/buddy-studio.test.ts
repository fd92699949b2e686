// The Buddy page at the main window's opening size and wider: the dress-up studio and the walking pet's per-app table.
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

it("keeps every colour swatch of the Colours and Draw tabs inside its own cell", async () => {
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp({ get_app_settings: () => settingsRecord({ overlay_mascot: "mic" }) }),
  });
  await page.setViewportSize({ width: 680, height: 570 });
  await page.locator("button[data-route=buddy]").click();
  await page.locator(".buddy-page button", { hasText: "🎨" }).click();
  const dialog = page.getByRole("dialog");
  for (const [tab, groups] of [[1, ".buddy-colours"], [3, ".buddy-paints"]] as const) {
    await dialog.getByRole("tab").nth(tab).click();
    await page.locator(groups).first().waitFor();
    // Per group: the pairs of choices that overlap, and the swatches that stick out of theirs.
    const problems = await page.locator(groups).evaluateAll((all) =>
      all.flatMap((group) => {
        const choices = [...group.querySelectorAll("[role=radio]")].map((radio) => ({
          box: radio.getBoundingClientRect(),
          swatch: radio.querySelector(".buddy-swatch")!.getBoundingClientRect(),
          name: radio.textContent,
        }));
        const found: string[] = [];
        choices.forEach((one, i) => {
          const { box, swatch } = one;
          if (swatch.left < box.left || swatch.right > box.right || swatch.top < box.top || swatch.bottom > box.bottom) found.push(`${one.name} sticks out`);
          for (const other of choices.slice(i + 1)) {
            const o = other.box;
            if (Math.min(box.right, o.right) - Math.max(box.left, o.left) > 0.5 && Math.min(box.bottom, o.bottom) - Math.max(box.top, o.top) > 0.5) {
              found.push(`${one.name} overlaps ${other.name}`);
            }
          }
        });
        return found;
      }),
    );
    expect(problems, groups).toEqual([]);
  }
});

it.each([680, 1100])("sets out the per-app table in two balanced columns in a %i px window", async (width) => {
  const status = { supported: true, roaming: true, off: null, no_room: null, hidden: null, mic_rule: true, hook_claude: "", hook_codex: "", hook_seen: false };
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp({
      get_pet_roam_status: () => status,
      pet_extras_index: () => "{}",
      pet_extras_have: () => [],
      pet_extras_downloaded: () => [],
    }),
  });
  await page.setViewportSize({ width, height: 570 });
  await page.locator("button[data-route=buddy]").click();
  await page.locator(".roam-more > summary").click();
  const table = page.locator(".roam-table dl");
  await table.waitFor();
  // Each description takes at least half the list's width and none wraps past four lines.
  const rows = await table.evaluate((list) => {
    const width = list.getBoundingClientRect().width;
    return [...list.querySelectorAll("dd")].map((dd) => {
      const range = document.createRange();
      range.selectNodeContents(dd);
      const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      return { share: dd.getBoundingClientRect().width / width, lines };
    });
  });
  expect(rows).toHaveLength(3);
  for (const row of rows) {
    expect(row.share, JSON.stringify(rows)).toBeGreaterThanOrEqual(0.5);
    expect(row.lines, JSON.stringify(rows)).toBeLessThanOrEqual(4);
  }
});
