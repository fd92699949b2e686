// The Settings page as the real GTK shell renders it, from the settings the native side
// stored: the same production build the page tests open in Chromium.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({
    settings: { theme: "dark", app_language: "th", polish_off: true, context_aware: false, history_enabled: true },
  });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

it("shows the Settings page in WebKitGTK with the stored settings", async () => {
  await shell.openSection("general");
  const shown = await shell.script<{ groups: string[]; switches: [string, boolean][]; theme: string; lang: string }>(`
    const page = document.querySelector('[data-page="general"]');
    return {
      groups: [...page.querySelectorAll(".settings-group-title")].map((node) => node.textContent),
      switches: [...page.querySelectorAll("[role=switch]")].map((node) => [node.getAttribute("aria-label"), node.checked]),
      theme: document.documentElement.getAttribute("data-theme"),
      lang: document.documentElement.lang,
    };`);
  expect(shown).toEqual({
    groups: ["1 · ปุ่มพูด", "2 · ไมโครโฟน", "3 · ทั่วไป", "ส่งออกข้อมูลในเครื่อง", "4 · สิทธิ์การใช้งาน"],
    switches: [
      ["สั่งด้วยเสียง (กด ⌘ ขวา ค้าง)", false],
      ["⌃ ⌘ N เปิดโน้ต", false],
      ["⌃ ⌘ V วางข้อความล่าสุดอีกครั้ง", true],
      ["เปิดมิรนเมื่อเปิดเครื่อง", false],
      ["เสียง", false],
      ["ปิดเสียง Mac ตอนพูด", false],
      ["เก็บประวัติไว้ในเครื่องนี้ 7 วัน", true],
      ["ลบประวัติเมื่อครบ 24 ชั่วโมง", false],
      ["ข้ามการเกลาข้อความด้วย AI", true],
      ["ใช้ข้อความก่อนเคอร์เซอร์ช่วยสะกดคำ", false],
    ],
    theme: "dark",
    lang: "th",
  });
}, 180_000);
