import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

async function openHelp(commands: CommandTable) {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp(commands) });
  await opened.page.locator("button[data-route=help]").click();
  await opened.page.locator("[data-page=help]").waitFor();
  return opened;
}

describe("the Help page", () => {
  it("keeps a message whose send failed, with its request id, until a send succeeds", async () => {
    const answers: (() => unknown)[] = [
      () => {
        throw new Rejection("server");
      },
      () => "f3a9c2d1-77aa-4b0e-9d7e-123456789abc",
    ];
    const { page, native } = await openHelp({ send_feedback: () => answers.shift()!() });
    const form = page.locator(".feedback-form");
    const message = form.locator("textarea");
    const send = form.getByRole("button", { name: "ส่งถึงทีม" });

    await form.getByRole("radio", { name: "🐞 แจ้งปัญหา" }).click();
    await message.fill("   สั้นไป   ");
    await form.getByRole("textbox", { name: "อีเมลสำหรับให้เราตอบกลับ" }).fill("nok@example.com");
    expect(await send.isDisabled()).toBe(true);
    await message.fill("  กดปุ่มพูดแล้วไม่มีอะไรขึ้นใน LINE  ");
    await send.click();
    await expect.poll(() => form.locator(".feedback-error").textContent()).toBe("กล่องข้อความของทีมมีปัญหา — รอสักพักแล้วลองใหม่");
    const first = native.callsOf("send_feedback")[0].args;
    expect(first).toMatchObject({ kind: "bug", email: "nok@example.com", message: "  กดปุ่มพูดแล้วไม่มีอะไรขึ้นใน LINE  " });

    // Leaving and coming back brings the same draft back, and the retry repeats the id.
    await page.locator("button[data-route=home]").click();
    await page.locator("button[data-route=help]").click();
    await expect.poll(() => page.locator(".feedback-restored").textContent()).toBe(
      "ร่างที่ยังไม่ได้ส่งกลับมาแล้ว — เก็บไว้ในเครื่องนี้จนกว่าจะส่ง",
    );
    expect(await message.inputValue()).toBe("  กดปุ่มพูดแล้วไม่มีอะไรขึ้นใน LINE  ");
    expect(await form.getByRole("radio", { name: "🐞 แจ้งปัญหา" }).getAttribute("aria-checked")).toBe("true");
    await form.getByRole("textbox", { name: "อีเมลสำหรับให้เราตอบกลับ" }).fill("nok@example.com");
    await send.click();
    await expect.poll(() => page.locator(".feedback-sent p").textContent()).toBe("ส่งแล้ว ขอบคุณมาก 🙏 เลขอ้างอิง f3a9c2d1");
    expect(native.callsOf("send_feedback")[1].args.requestId).toBe(first.requestId);
    expect(await page.evaluate(() => localStorage.getItem("mirn.feedback.draft"))).toBeNull();

    await page.getByRole("button", { name: "เขียนอีกข้อความ" }).click();
    expect(await message.inputValue()).toBe("");
    expect(await form.getByRole("radio", { name: "🐞 แจ้งปัญหา" }).getAttribute("aria-checked")).toBe("true");
  });

  it("shows an over-long message's count in red and keeps Send off", async () => {
    const { page } = await openHelp({});
    const form = page.locator(".feedback-form");
    await form.locator("textarea").fill("ก".repeat(2901));
    await form.getByRole("textbox", { name: "อีเมลสำหรับให้เราตอบกลับ" }).fill("nok@example.com");
    expect(await form.locator(".feedback-over").textContent()).toBe(
      "2,901 ตัวอักษร รับได้ไม่เกิน 2,900 — ตัดให้สั้นลงก่อนส่ง ข้อความทั้งหมดยังอยู่ในช่อง",
    );
    expect(await form.locator(".feedback-count").getAttribute("data-over")).toBe("true");
    expect(await form.getByRole("button", { name: "ส่งถึงทีม" }).isDisabled()).toBe(true);
  });

  it("builds the diagnostics record byte for byte, reducing what it cannot vouch for", async () => {
    const now = DEFAULT_NOW / 1000;
    const { page } = await openHelp({
      "plugin:app|version": () => "4.0.0-beta",
      get_permissions: () => ({ mic: "granted", accessibility: true, hotkey_ready: false }),
      get_pet_roam_status: () => {
        throw new Rejection("pet thread gone");
      },
      get_retry_queue: () => [
        { id: "a", recorded_at: now - 630, attempts: 3, last_error: "failed" },
        { id: "b", recorded_at: now - 59, attempts: 1.5, last_error: "processing" },
        "not an entry",
        { id: "c", attempts: 2, last_error: "operation_limit" },
      ],
    });
    await page.getByRole("button", { name: "ดูข้อมูลแก้ปัญหา" }).click();
    const record = await page.locator(".diagnostics-record").textContent();
    expect(record).toBe(
      [
        "{",
        '  "schema": 1,',
        '  "app": "mirn",',
        '  "version": "unknown",',
        '  "platform": "macos",',
        '  "osMajor": 14,',
        '  "microphone": "granted",',
        '  "accessibility": true,',
        '  "hotkeyReady": false,',
        '  "deviceOnlineHint": true,',
        '  "recovery": {',
        '    "items": 3,',
        '    "inFlight": 1,',
        '    "failed": 1,',
        '    "otherError": 1,',
        '    "maxAttempts": 3,',
        '    "oldestMinutes": 10',
        "  },",
        '  "petReason": "loading"',
        "}",
      ].join("\n"),
    );
    expect(await page.locator(".app-version-text").textContent()).toBe("v4.0.0-beta");
  });

  it("shows a folder that cannot be read as an error with the native side's text", async () => {
    const { page } = await openHelp({
      get_app_dir_path: () => {
        throw new Rejection("Failed to get app data directory: no home");
      },
      get_log_dir_path: () => "/home/nok/Library/Logs/app.mirn.mac",
      open_log_dir: () => null,
    });
    await expect.poll(() => page.locator(".error-box").textContent()).toBe("โหลดโฟลเดอร์ไม่ได้: Failed to get app data directory: no home");
    await expect.poll(() => page.locator(".folder-path").textContent()).toBe("/home/nok/Library/Logs/app.mirn.mac");
  });
});
