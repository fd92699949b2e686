// The Settings page against the built program's own commands: a preset chosen on the page
// changes the binding the shortcut subsystem holds, and the export's refusal reaches the
// page as its code.
import { afterAll, beforeAll, expect, it } from "vitest";
import { MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "../pages/fixtures";
import { forwardTo, NativePeer } from "./peer";

const harness = new PageHarness();
let app: NativePeer;

beforeAll(async () => {
  app = await NativePeer.startApp();
  await harness.start();
  // A headless run has no page script: the test starts the shortcuts as the page would.
  expect(await app.invoke("initialize_shortcuts", {}, "main")).toEqual({ resolve: null });
}, 120_000);
afterAll(async () => {
  await harness.stop();
  app?.stop();
});

it("stores a chosen preset through change_binding and shows the export's refusal", async () => {
  const opened = await harness.open(MAIN_PAGE, {
    commands: readyApp(forwardTo(() => app, ["change_binding", "check_hotkey", "preview_data_export"])),
  });
  const { page } = opened;
  await page.getByRole("navigation").waitFor();
  await page.locator("button[data-route=general]").click();

  await page.getByRole("radio", { name: /^⌘ ขวา/ }).click();
  await expect.poll(() => page.locator(".toast").allTextContents()).toEqual(["ตั้งปุ่มพูดเป็น ⌘ ขวา แล้ว"]);
  expect(await page.locator(".hotkey-current").textContent()).toBe("ปุ่มพูดของคุณ: ⌘ ขวา");
  const stored = await app.invoke("get_app_settings", {}, "main");
  expect((stored as { resolve: { bindings: Record<string, { current_binding: string }> } }).resolve.bindings.transcribe.current_binding).toBe(
    "command_right",
  );

  // No account was ever read in this fresh home, so no dictionary is cached to export.
  await page.getByRole("button", { name: "ดูตัวอย่างก่อนส่งออก" }).click();
  await expect
    .poll(() => page.locator(".data-export").getByRole("alert").textContent())
    .toBe("ยังไม่ได้โหลดคำของฉันในแอปนี้ — เปิดหน้า “คำของฉัน” ให้โหลดเสร็จก่อน แล้วค่อยดูตัวอย่างใหม่ (ส่งออกไม่ต้องต่อเน็ต)");
  expect(opened.native.callsOf("preview_data_export").map((call) => call.args)).toEqual([{ includeHistory: false }]);
  await harness.finish();
}, 120_000);
