// The Buddy page's capsule buddy in Chromium on the production build, in Thai.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { BASE_ANCHORS, BASE_SPRITES } from "../../src/shared/mascot/art";
import { PageHarness, MAIN_PAGE, type OpenOptions } from "../harness";
import { readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const PLAIN = { body: "", accent: "", accessories: [] as string[], name: "", pixels: [] as string[], face: [2, 4] };

/** A back end that keeps what the change commands store, as the native side does. */
function buddyApp(stored: Record<string, unknown>) {
  const record: Record<string, unknown> = { overlay_mascot: "mic", mascot_style: PLAIN, buddy_mood: "normal", ...stored };
  const keep = (key: string, value: unknown) => {
    record[key] = value;
    return null;
  };
  const commands = readyApp({
    get_app_settings: () => settingsRecord(structuredClone(record)),
    change_overlay_mascot_setting: (args) => keep("overlay_mascot", args.mascot),
    change_mascot_style_setting: (args) => keep("mascot_style", args.style),
    change_buddy_mood_setting: (args) => keep("buddy_mood", args.mood),
    clear_buddy_fresh: () => keep("buddy_progress", { ...(record.buddy_progress as object), fresh: [] }),
  });
  return { commands, record };
}

async function openBuddy(stored: Record<string, unknown>, options: OpenOptions = {}) {
  const app = buddyApp(stored);
  const opened = await harness.open(MAIN_PAGE, { commands: app.commands, ...options });
  await opened.page.getByRole("navigation").waitFor();
  await opened.page.locator("button[data-route=buddy]").click();
  await opened.page.locator("[data-page=buddy] .buddy-tiles").waitFor();
  return { ...opened, record: app.record };
}

describe("the capsule buddy section", () => {
  it("chooses buddies by click and arrows, sets the liveliness, and shows the preview still under reduced motion", async () => {
    const { page, native } = await openBuddy({});
    const stored = (cmd: string) => native.callsOf(cmd).map((call) => Object.values(call.args)[0]);
    const tiles = page.getByRole("radiogroup", { name: "เพื่อนในแคปซูล" }).getByRole("radio");
    expect(await tiles.evaluateAll((all) => all.map((tile) => (tile as HTMLElement).tabIndex))).toEqual([-1, 0, -1, -1, -1, -1]);
    const captions = () => page.locator(".buddy-preview-row[data-still=true] figcaption").allTextContents();
    expect(await captions()).toEqual(["หลับอยู่ รอไมค์…", "ตื่นแล้ว พูดได้เลย!", "กำลังฟัง", "กำลังเกลา…", "วางแล้ว!"]);
    expect(await page.locator(".buddy-mood .buddy-hint").textContent()).toBe("เครื่องตั้งให้ลดการเคลื่อนไหวไว้ ไมค์ เลยอยู่นิ่ง ๆ");
    // The garden leads the row of the buddy's buttons, before Dress up and the move book.
    const actions = await page.locator(".buddy-actions > button").evaluateAll((all) => all.map((button) => button.className.split(" ").at(-1)));
    expect(actions).toEqual(["garden-open", "btn-sm", "buddy-book-open"]);

    await page.getByRole("radio", { name: "ซนสุด ๆ" }).click();
    await expect.poll(() => stored("change_buddy_mood_setting")).toEqual(["wild"]);

    await tiles.nth(2).click();
    await tiles.nth(2).press("ArrowRight");
    await expect.poll(() => stored("change_overlay_mascot_setting")).toEqual(["cat", "ghost"]);
    await tiles.nth(3).press("ArrowRight");
    await expect.poll(() => stored("change_overlay_mascot_setting")).toEqual(["cat", "ghost", "bot"]);
    // The custom tile without a drawing takes the focus only.
    await tiles.nth(4).press("ArrowRight");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-theme"))).toBe("custom");
    expect(stored("change_overlay_mascot_setting")).toEqual(["cat", "ghost", "bot"]);
    expect(await page.getByRole("dialog").count()).toBe(0);

    await tiles.nth(0).click();
    await expect.poll(() => page.locator(".buddy-mood").textContent()).toBe("เลือกเพื่อนก่อน แล้วจะได้เห็นท่าต่าง ๆ");
    expect(await captions()).toHaveLength(4);
    expect(await page.locator(".buddy-book-open").count()).toBe(0);
  });

  it("saves a cleared drawing with the mic, so the capsule never shows an empty buddy", async () => {
    const drawing = ["....bbbb....", ...Array(11).fill(".".repeat(12))];
    const { page, native } = await openBuddy({ overlay_mascot: "custom", mascot_style: { ...PLAIN, pixels: drawing } });
    await page.getByRole("button", { name: "🎨 แต่งตัว" }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    await dialog.getByRole("tab", { name: "วาดเอง" }).click();
    await dialog.getByRole("button", { name: "ล้าง" }).click();
    await expect.poll(() => dialog.getByRole("button", { name: "หน้าว่าง" }).count()).toBe(1);
    await dialog.getByRole("button", { name: "บันทึก", exact: true }).click();
    await expect.poll(() => native.callsOf("change_overlay_mascot_setting").map((call) => call.args)).toEqual([{ mascot: "mic" }]);
    expect(native.callsOf("change_mascot_style_setting").map((call) => call.args.style)).toEqual([PLAIN]);
  });
});

describe("the drawing grid", () => {
  it("paints a mirrored stroke along the line of cells and saves the cleaned look as the custom buddy", async () => {
    const { page, native } = await openBuddy({ mascot_style: { ...PLAIN, accessories: ["hat", "hat", "Bad!"] } });
    await page.getByRole("radio", { name: /ที่วาดเอง/ }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    await expect.poll(() => dialog.getByRole("tab", { selected: true }).textContent()).toBe("วาดเอง");
    expect(native.callsOf("change_overlay_mascot_setting")).toEqual([]);

    await dialog.getByRole("button", { name: "หน้าว่าง" }).click();
    await dialog.getByRole("button", { name: "สะท้อน" }).click();
    const box = (await dialog.locator(".buddy-grid svg").boundingBox())!;
    const centre = (x: number, y: number) => [box.x + (x + 0.5) * (box.width / 12), box.y + (y + 0.5) * (box.height / 12)] as const;
    await page.mouse.move(...centre(0, 0));
    await page.mouse.down();
    await page.mouse.move(...centre(3, 1));
    await page.mouse.up();

    const painted = () => dialog.locator("rect[data-cell]").evaluateAll((cells) => cells.map((cell) => cell.getAttribute("data-cell")).sort());
    await expect.poll(painted).toEqual(["0,0", "1,0", "10,0", "11,0", "2,1", "3,1", "8,1", "9,1"]);

    await dialog.getByRole("button", { name: "บันทึก", exact: true }).click();
    await expect.poll(() => native.callsOf("change_overlay_mascot_setting").map((call) => call.args)).toEqual([{ mascot: "custom" }]);
    const empty = ".".repeat(12);
    expect(native.callsOf("change_mascot_style_setting").map((call) => call.args.style)).toEqual([
      { ...PLAIN, accessories: ["hat"], pixels: ["bb........bb", "..bb....bb..", ...Array(10).fill(empty)] },
    ]);
    await expect.poll(() => page.getByRole("radio", { name: /ที่วาดเอง/ }).getAttribute("aria-checked")).toBe("true");
  });
  it("starts a drawing from the cat in the cat's own colours", async () => {
    const { page, native } = await openBuddy({});
    await page.getByRole("button", { name: "🎨 แต่งตัว" }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    await dialog.getByRole("radio", { name: "แมวส้ม" }).click();
    await dialog.getByRole("tab", { name: "วาดเอง" }).click();
    await dialog.getByRole("button", { name: "เริ่มจาก แมวส้ม" }).click();
    await expect.poll(() => dialog.locator("rect[data-cell]").count()).toBeGreaterThan(50);
    await dialog.getByRole("button", { name: "บันทึก", exact: true }).click();
    await expect.poll(() => native.callsOf("change_overlay_mascot_setting").map((call) => call.args)).toEqual([{ mascot: "custom" }]);
    const [style] = native.callsOf("change_mascot_style_setting").map((call) => call.args.style as typeof PLAIN);
    expect({ body: style.body, accent: style.accent, face: style.face, top: style.pixels[0] }).toEqual({
      body: "orange",
      accent: "orange",
      face: [2, 5],
      top: ".o........o.",
    });
  });
});

describe("the studio's start over, accessories and colours", () => {
  it("starts a drawing from the mic after Start over, and from the previous buddy again after Undo", async () => {
    const { page, native } = await openBuddy({ overlay_mascot: "cat" });
    await page.getByRole("button", { name: "🎨 แต่งตัว" }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    await dialog.getByRole("tab", { name: "วาดเอง" }).click();
    await dialog.getByRole("button", { name: "เริ่มจาก แมวส้ม" }).waitFor();
    await dialog.getByRole("button", { name: "เริ่มใหม่" }).click();
    await dialog.getByRole("button", { name: "เริ่มจาก ไมค์" }).waitFor();
    await dialog.getByRole("button", { name: "↩ ย้อนกลับ" }).click();
    await dialog.getByRole("button", { name: "เริ่มจาก แมวส้ม" }).waitFor();
    await dialog.getByRole("button", { name: "เริ่มใหม่" }).click();
    await dialog.getByRole("button", { name: "เริ่มจาก ไมค์" }).click();
    await dialog.getByRole("button", { name: "บันทึก", exact: true }).click();
    await expect.poll(() => native.callsOf("change_mascot_style_setting").length).toBe(1);
    const [style] = native.callsOf("change_mascot_style_setting").map((call) => call.args.style as typeof PLAIN);
    expect({ pixels: style.pixels, face: style.face }).toEqual({ pixels: BASE_SPRITES.mic, face: BASE_ANCHORS.mic.eyes });
  });

  it("previews each accessory as the mic wears it, even for a drawing at the grid's edge, and marks Original with an icon", async () => {
    // A drawing in the two right columns: its head anchor is the last column.
    const drawing = Array(12).fill("..........bb");
    const { page } = await openBuddy({ overlay_mascot: "custom", mascot_style: { ...PLAIN, pixels: drawing } });
    await page.getByRole("button", { name: "🎨 แต่งตัว" }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    const previews = async () => {
      await dialog.getByRole("tab", { name: "ของแต่งตัว" }).click();
      return dialog.locator(".buddy-accessories button").evaluateAll((all) =>
        all.map((button) => {
          const svg = button.querySelector("svg");
          return svg && [svg.getAttribute("viewBox"), ...[...svg.querySelectorAll("path")].map((path) => path.getAttribute("d"))];
        }),
      );
    };
    const drawn = await previews();
    await dialog.getByRole("tab", { name: "ตัวเพื่อน" }).click();
    await dialog.getByRole("radio", { name: "ไมค์" }).click();
    const mic = await previews();
    expect(mic.every((svg) => svg !== null)).toBe(true);
    expect(drawn).toEqual(mic);

    await dialog.getByRole("tab", { name: "สี" }).click();
    const original = dialog.getByRole("radiogroup", { name: "สีตัว" }).getByRole("radio", { name: "สีเดิม" });
    expect(await original.locator(".buddy-swatch-own svg").count()).toBe(1);
  });
});

describe("the studio's name ideas", () => {
  it("offers the six Thai names byte for byte and wears the one chosen", async () => {
    const { page } = await openBuddy({});
    await page.getByRole("button", { name: "🎨 แต่งตัว" }).click();
    const dialog = page.getByRole("dialog", { name: "แต่งตัวให้เพื่อน" });
    await dialog.getByRole("tab", { name: "ชื่อ" }).click();
    const ideas = dialog.getByRole("group", { name: "ไอเดียชื่อ" }).getByRole("button");
    expect(await ideas.allTextContents()).toEqual(["ก้อน", "ปุยฝ้าย", "ถั่วงอก", "หมูกรอบ", "ขนมปัง", "บอสน้อย"]);
    await ideas.nth(3).click();
    await expect.poll(() => ideas.nth(3).getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.getByRole("textbox").inputValue()).toBe("หมูกรอบ");
    await expect.poll(() => dialog.locator(".buddy-studio-name").textContent()).toBe("หมูกรอบ");

    // Escape with changes asks first; Keep editing stays.
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.getByRole("alert").textContent()).toContain("ทิ้งที่แก้ไว้ไหม");
    await dialog.getByRole("button", { name: "แก้ต่อ" }).click();
    expect(await dialog.getByRole("textbox").inputValue()).toBe("หมูกรอบ");
  });
});

describe("the move book", () => {
  // Under reduced motion (the harness default) the book leaves out waking and lively moves.
  const progress = (days: number, lastDay: string) => ({
    seen: { mic: ["nod"], cat: ["nod"] },
    fresh: ["mic:nod"],
    days,
    last_day: lastDay,
  });
  const rows = [
    { name: "day 1", days: 0, lastDay: "", rare: "อยู่ด้วยกันอีกสักสองสามวันจะได้เห็น", legend: "อยู่ด้วยกันอีกสักสองสามวันจะได้เห็น" },
    { name: "day 3", days: 2, lastDay: "2026-01-14", rare: "ยังไม่เคยเห็น · ฟังอยู่", legend: "ยังไม่เคยเห็น · ช่วงเงียบ" },
  ];
  it.each(rows)("marks seen, fresh, unseen and locked moves on $name", async ({ days, lastDay, rare, legend }) => {
    const { page, native } = await openBuddy({ buddy_progress: progress(days, lastDay) });
    const open = page.locator(".buddy-book-open");
    await expect.poll(() => open.textContent()).toMatch(/^📖 สมุดท่า 1\/71ใหม่ 1$/);
    await open.click();
    const dialog = page.getByRole("dialog", { name: "สมุดท่า" });
    const tile = (id: string) => dialog.locator(`[data-move="${id}"]`);
    await expect.poll(() => tile("nod").locator(".buddy-book-label").textContent()).toBe("พยักหน้าหงึกๆ");
    expect(await tile("nod").locator(".buddy-book-fresh").textContent()).toBe("ใหม่");
    expect(await tile("nod").isEnabled()).toBe(true);
    expect(await tile("glance").locator(".buddy-book-label").textContent()).toBe("ยังไม่เคยเห็น · ฟังอยู่");
    expect(await tile("glance").isDisabled()).toBe(true);
    expect(await tile("wishstar").locator(".buddy-book-label").textContent()).toBe(rare);
    expect(await tile("wishstar").getByRole("img", { name: "ท่าหายาก" }).textContent()).toBe("✦");
    expect(await tile("ufo").locator(".buddy-book-label").textContent()).toBe(legend);
    expect(await tile("wake-spring").count()).toBe(0);
    expect(await dialog.locator(".buddy-book-stats").textContent()).toBe(`เห็นแล้ว 1/71 · ท่าหายาก 0/${await dialog.locator('[data-rare="true"]').count()} · อยู่ด้วยกัน ${days} วัน`);

    // The stored list is cleared once the book is open: the badge goes, the marks stay.
    await expect.poll(() => native.callsOf("clear_buddy_fresh").length).toBe(1);
    await expect.poll(() => open.locator(".buddy-badge").count()).toBe(0);
    expect(await tile("nod").locator(".buddy-book-fresh").count()).toBe(1);

    // Another buddy's tab has its own count and no marks from the mic.
    await dialog.getByRole("tab", { name: /^แมวส้ม/ }).click();
    expect(await tile("nod").locator(".buddy-book-fresh").count()).toBe(0);
    expect(await dialog.getByRole("tab", { name: /^แมวส้ม/ }).textContent()).toMatch(/^แมวส้ม 1\/\d+$/);
  });

  it("shows every tile as its still frame, with nothing blinking or twinkling, while motion is allowed", async () => {
    const { page, record } = await openBuddy({ buddy_progress: progress(3, "2026-01-15") }, { reducedMotion: "no-preference" });
    const open = page.locator(".buddy-book-open");
    const dialog = page.getByRole("dialog", { name: "สมุดท่า" });
    const tiles = dialog.locator(".buddy-book-tile");
    // The book reads the settings as it opens: the second opening has seen every move.
    await open.click();
    await expect.poll(() => tiles.count()).toBeGreaterThan(70);
    const ids = await tiles.evaluateAll((all) => all.map((tile) => tile.getAttribute("data-move")!));
    await dialog.getByRole("button", { name: "ปิด", exact: true }).click();
    record.buddy_progress = { seen: { mic: ids }, fresh: [], days: 3, last_day: "2026-01-15" };
    await open.click();
    await expect.poll(() => dialog.locator(".buddy-book-tile:disabled").count()).toBe(0);

    const moving = () =>
      tiles.evaluateAll((all) =>
        all
          .filter((tile) => tile.getAnimations({ subtree: true }).length > 0 || tile.querySelector(".msprite.mshut") !== null)
          .map((tile) => tile.getAttribute("data-move")),
      );
    expect(await moving()).toEqual([]);
    // A blink would shut the eyes for a moment every 3.4 s.
    for (let i = 0; i < 35; i++) {
      await page.clock.runFor(100);
      expect(await moving()).toEqual([]);
    }
  });

  it("loops the preview a frame each 1.1 s and replays a seen move when motion is allowed", async () => {
    const { page } = await openBuddy({ buddy_progress: progress(3, "2026-01-15") }, { reducedMotion: "no-preference" });
    await page.clock.pauseAt(Date.now() + 1_000);
    const frame = () => page.locator(".buddy-preview-row .buddy-preview").getAttribute("data-frame");
    await expect.poll(frame).toBe("sleep");
    await page.clock.runFor(1_100);
    await expect.poll(frame).toBe("wake");
    await page.clock.runFor(3 * 1_100);
    await expect.poll(frame).toBe("done");

    await page.locator(".buddy-book-open").click();
    const dialog = page.getByRole("dialog", { name: "สมุดท่า" });
    await dialog.locator('[data-move="nod"]').click();
    const stage = dialog.locator(".buddy-book-stage .msprite");
    await expect.poll(() => stage.getAttribute("class")).toContain("acting");
    expect(await dialog.locator(".buddy-book-now strong").textContent()).toBe("พยักหน้าหงึกๆ");
    await dialog.getByRole("button", { name: "▶ ดูอีกครั้ง" }).click();
    await expect.poll(() => stage.getAttribute("class")).toContain("acting");
    await dialog.getByRole("button", { name: "ปิด", exact: true }).click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
  });
});
