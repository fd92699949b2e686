// The notes page on the production build, in Thai: autosave on its serial chain, the limit,
// delete with Undo, and notes shown as text.
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { Rejection } from "../fake-native";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

interface StoredNote {
  id: string;
  text: string;
  pinned: boolean;
  created_at: number;
  updated_at: number;
}

/** The notes store as the native side keeps it, with the codes it answers. */
function notesStore(initial: Partial<StoredNote>[] = []) {
  let next = 1;
  const notes: StoredNote[] = initial.map((note, i) => ({
    id: `n${next++}`,
    text: "",
    pinned: false,
    created_at: DEFAULT_NOW - (i + 1) * 60_000,
    updated_at: DEFAULT_NOW - (i + 1) * 60_000,
    ...note,
  }));
  const find = (id: unknown) => notes.find((note) => note.id === id);
  const commands = {
    notes_list: () => notes.map((note) => ({ ...note })),
    notes_create: ({ text }: Record<string, unknown>) => {
      if (notes.length >= 100) throw new Rejection("full");
      const note = { id: `n${next++}`, text: String(text), pinned: false, created_at: DEFAULT_NOW, updated_at: DEFAULT_NOW };
      notes.push(note);
      return { ...note };
    },
    notes_update: ({ id, text }: Record<string, unknown>) => {
      const note = find(id);
      if (!note) throw new Rejection("not_found");
      note.text = String(text);
      return { ...note };
    },
    notes_set_pinned: ({ id, pinned }: Record<string, unknown>) => {
      const note = find(id);
      if (!note) throw new Rejection("not_found");
      note.pinned = pinned === true;
      return { ...note };
    },
    notes_delete: ({ id }: Record<string, unknown>) => {
      const at = notes.findIndex((note) => note.id === id);
      if (at < 0) throw new Rejection("not_found");
      notes.splice(at, 1);
      return null;
    },
  };
  return { notes, commands };
}

async function openNotes(store: ReturnType<typeof notesStore>) {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp(store.commands) });
  const { page } = opened;
  await page.getByRole("navigation").waitFor();
  await page.clock.pauseAt(DEFAULT_NOW + 60_000);
  await page.locator("button[data-route=notes]").click();
  await page.locator("[data-page=notes]").waitFor();
  const item = (title: string) => page.locator(".note-item", { hasText: title });
  const editor = page.getByRole("textbox", { name: "ข้อความในโน้ต" });
  return { ...opened, item, editor };
}

it("stores the last text of a note when the user switches notes within 400 ms", async () => {
  const store = notesStore([{ text: "ซื้อของ\nไข่" }, { text: "ประชุม" }]);
  const { page, native, item, editor } = await openNotes(store);
  await item("ซื้อของ").click();
  await editor.press("Control+End");
  await page.keyboard.type(" นม");
  await page.clock.runFor(100);
  await item("ซื้อของ").click();
  expect(await editor.inputValue()).toBe("ซื้อของ\nไข่ นม");
  await item("ประชุม").click();
  await expect.poll(() => native.callsOf("notes_update").map((call) => call.args)).toEqual([{ id: "n1", text: "ซื้อของ\nไข่ นม" }]);
  expect(await editor.inputValue()).toBe("ประชุม");
  await page.clock.runFor(1000);
  expect(native.callsOf("notes_update")).toHaveLength(1);
  expect(store.notes[0].text).toBe("ซื้อของ\nไข่ นม");
});

it("creates a new note at its first non-blank pause and updates it under its new id afterwards", async () => {
  const store = notesStore();
  const { page, native, editor } = await openNotes(store);
  await expect.poll(() => page.locator(".notes-empty").textContent()).toBe("ยังไม่มีโน้ต กด “โน้ตใหม่” หรือเปิดจากน้องก็ได้");
  await page.getByRole("button", { name: "โน้ตใหม่" }).click();
  await editor.fill("   ");
  await page.clock.runFor(500);
  expect(native.callsOf("notes_create")).toHaveLength(0);
  await editor.fill("ไอเดีย");
  await page.clock.runFor(500);
  await expect.poll(() => native.callsOf("notes_create").map((call) => call.args.text)).toEqual(["ไอเดีย"]);
  await editor.fill("ไอเดียใหม่");
  await page.clock.runFor(500);
  await expect.poll(() => native.callsOf("notes_update").map((call) => call.args)).toEqual([{ id: "n1", text: "ไอเดียใหม่" }]);
  await expect.poll(() => page.locator(".notes-status").textContent()).toBe("บันทึกแล้ว");
  expect(native.callsOf("notes_create")).toHaveLength(1);
});

it("brings a deleted note back with the keystrokes that were not stored yet", async () => {
  const store = notesStore([{ text: "ร่างอีเมล", pinned: true }, { text: "อื่น ๆ" }]);
  const { page, native, item, editor } = await openNotes(store);
  await item("ร่างอีเมล").click();
  await editor.press("End");
  await page.keyboard.type(" ถึงลูกค้า");
  const remove = page.locator(".notes-actions [data-armed]");
  await remove.click();
  expect(await remove.textContent()).toBe("ลบโน้ตนี้ไหม กดอีกครั้งเพื่อยืนยัน");
  await remove.click();
  await expect.poll(() => native.callsOf("notes_delete").map((call) => call.args.id)).toEqual(["n1"]);
  const toast = page.locator(".toast", { hasText: "ลบโน้ตแล้ว" });
  await toast.getByRole("button", { name: "เลิกทำ" }).click();
  await expect.poll(() => native.callsOf("notes_create").map((call) => call.args.text)).toEqual(["ร่างอีเมล ถึงลูกค้า"]);
  await expect.poll(() => store.notes.find((note) => note.text === "ร่างอีเมล ถึงลูกค้า")?.pinned).toBe(true);
  await expect.poll(() => editor.inputValue()).toBe("ร่างอีเมล ถึงลูกค้า");
  expect(await page.locator(".toast-title").allTextContents()).toContain("กู้โน้ตคืนแล้ว");
});

it("never stores a text of 20,001 code points and keeps the user on that note", async () => {
  const store = notesStore([{ text: "ยาว" }, { text: "สั้น" }]);
  const { page, native, item, editor } = await openNotes(store);
  await item("ยาว").click();
  await editor.fill("ก".repeat(20_001));
  await page.clock.runFor(2000);
  await editor.blur();
  await page.clock.runFor(500);
  expect(native.callsOf("notes_update")).toHaveLength(0);
  expect(await page.locator("#notes-limit").textContent()).toBe(
    "ยาวเกิน 1 ตัวอักษร (ไม่เกิน 20,000) ที่แก้ล่าสุดยังไม่ได้บันทึก ตัดโน้ตให้สั้นลง หรือคัดลอกเก็บไว้ก่อน",
  );
  expect(await editor.getAttribute("aria-invalid")).toBe("true");
  await item("สั้น").click();
  await expect
    .poll(() => page.locator(".toast-title").allTextContents())
    .toContain("โน้ตนี้ยาวเกิน 20,000 ตัวอักษรและยังไม่ได้บันทึก ตัดให้สั้นลงหรือคัดลอกเก็บไว้ก่อนเปลี่ยนโน้ต");
  expect((await editor.inputValue()).length).toBe(20_001);
  expect(await item("ยาว").getAttribute("aria-current")).toBe("true");
  // One character less is stored at the next pause.
  await editor.press("End");
  await editor.press("Backspace");
  await page.clock.runFor(500);
  await expect.poll(() => native.callsOf("notes_update").map((call) => (call.args.text as string).length)).toEqual([20_000]);
});

it("shows markup in notes as text and highlights a search hit as text", async () => {
  const markup = '<img src=x onerror="window.__hacked=1"><b>ตัวหนา</b>';
  const store = notesStore([{ text: `${markup}\nบรรทัดสอง` }, { text: "อีกโน้ต" }]);
  const { page, item } = await openNotes(store);
  await expect.poll(() => item("<b>").locator(".note-item-title").textContent()).toBe(markup);
  expect(await page.locator("[data-page=notes] img, [data-page=notes] b").count()).toBe(0);
  await page.getByRole("searchbox", { name: "ค้นหาโน้ต" }).fill("ตัวหนา");
  await expect.poll(() => page.locator(".note-item").count()).toBe(1);
  expect(await page.locator(".note-item mark").textContent()).toBe("ตัวหนา");
  expect(await page.locator(".note-item-detail").textContent()).toContain('<b>ตัวหนา</b> บรรทัดสอง');
  expect(await page.evaluate(() => (window as unknown as { __hacked?: number }).__hacked)).toBeUndefined();
});

it("gives the editor the room: stacked under the list at the opening size, beside a list of 220-300 px on wide windows", async () => {
  const store = notesStore([{ text: "ซื้อของ นม ไข่ ขนมปัง" }, { text: "ประชุมทีมวันศุกร์" }]);
  const { page, item, editor } = await openNotes(store);
  await item("ซื้อของ").click();
  await editor.waitFor();
  const measure = () =>
    page.evaluate(() => {
      const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
      const list = box(".notes-list-column");
      const text = box(".notes-editor");
      return { list: Math.round(list.width), editor: Math.round(text.width), beside: text.left >= list.right, columns: Math.round(box(".notes-columns").width) };
    });
  const rows = [
    { width: 680, stacked: true },
    { width: 1100, stacked: false },
  ];
  for (const row of rows) {
    await page.setViewportSize({ width: row.width, height: 570 });
    await expect.poll(async () => (await measure()).beside, { message: String(row.width) }).toBe(!row.stacked);
    const seen = await measure();
    if (row.stacked) {
      expect(seen.editor, JSON.stringify(seen)).toBe(seen.columns);
    } else {
      expect(seen.list, JSON.stringify(seen)).toBeGreaterThanOrEqual(220);
      expect(seen.list, JSON.stringify(seen)).toBeLessThanOrEqual(300);
      expect(seen.editor, JSON.stringify(seen)).toBeGreaterThan(seen.list);
    }
  }
});
