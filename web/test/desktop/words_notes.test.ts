// My words and Notes as the real GTK shell renders them, against the program's own notes
// and snippets stores: the same production build the page tests open in Chromium.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th" } });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

it("writes a note in WebKitGTK and the program's store keeps it", async () => {
  await shell.openSection("notes");
  const shown = await shell.script<{ title: string; count: string; empty: string }>(`
    const page = document.querySelector('[data-page="notes"]');
    const empty = (await until(() => page.querySelector(".notes-empty"))).textContent;
    [...page.querySelectorAll("button")].find((b) => b.textContent === "โน้ตใหม่").click();
    const editor = await until(() => page.querySelector("textarea.notes-editor"));
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    setter.call(editor, "<b>สั่งของ</b>\\nนม ไข่");
    editor.dispatchEvent(new Event("input", { bubbles: true }));
    editor.blur();
    const title = await until(() => page.querySelector(".note-item .note-item-title"));
    await until(() => page.querySelector(".notes-count").textContent === "1/100 โน้ต");
    return { title: title.textContent, count: page.querySelector(".notes-count").textContent, empty };`);
  expect(shown).toEqual({
    title: "<b>สั่งของ</b>",
    count: "1/100 โน้ต",
    empty: "ยังไม่มีโน้ต กด “โน้ตใหม่” หรือเปิดจากน้องก็ได้",
  });
}, 180_000);

it("shows the My words page in WebKitGTK with the stored snippets", async () => {
  await shell.openSection("words");
  const shown = await shell.script<{ groups: string[]; count: string; learn: string }>(`
    const page = document.querySelector('[data-page="words"]');
    const count = await until(() => {
      const counts = [...page.querySelectorAll(".snippets-editor .editor-count")];
      return counts.length ? counts[0].textContent : null;
    });
    return {
      groups: [...page.querySelectorAll(".settings-group-title")].map((node) => node.textContent),
      count,
      learn: page.querySelector("[role=switch]").getAttribute("aria-label"),
    };`);
  expect(shown).toEqual({
    groups: ["คำของฉัน", "เรียนรู้จากคำที่คุณแก้", "คำลัด"],
    count: "0/100 คำลัด",
    learn: "เสนอคำจากที่คุณแก้หลังวางข้อความ",
  });
}, 180_000);
