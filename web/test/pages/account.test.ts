import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness } from "../harness";
import { readyApp } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

/** An answer the test lets go when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const ME = { now: "2026-01-15T02:00:00Z", email: "nok@example.com", email_verified: true, min_version: "4.0.0" };

async function openAccount(commands: CommandTable) {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp(commands) });
  await opened.page.locator("button[data-route=account]").click();
  await opened.page.locator("[data-page=account]").waitFor();
  return opened;
}

describe("the Account page", () => {
  it("ignores the late answer of a cancelled Google sign-in and follows the newest attempt", async () => {
    // Each attempt answers what the test lets go: a value, or a refusal of the native side.
    const attempts = [deferred<{ ok: unknown } | { error: string }>(), deferred<{ ok: unknown } | { error: string }>()];
    let calls = 0;
    const { page, native } = await openAccount({
      google_sign_in: async () => {
        const answer = await attempts[calls++].promise;
        if ("error" in answer) {
          throw new Rejection(answer.error);
        }
        return answer.ok;
      },
      google_cancel: () => null,
    });
    const signin = page.locator(".signin");
    await page.getByRole("button", { name: "มีบัญชีอยู่แล้วบน Mac อีกเครื่อง? ใช้บัญชีเดิม →" }).click();
    await page.getByRole("button", { name: "เข้าสู่ระบบด้วย Google" }).click();
    await expect.poll(() => signin.getAttribute("data-step")).toBe("google");
    await signin.getByRole("button", { name: "ยกเลิก" }).click();
    expect(native.callsOf("google_cancel")).toHaveLength(1);
    await page.getByRole("button", { name: "เข้าสู่ระบบด้วย Google" }).click();
    await expect.poll(() => native.callsOf("google_sign_in").map((call) => call.args)).toEqual([{ linkOnly: true }, { linkOnly: true }]);

    // The cancelled attempt signs in late, then the newest one says Google does not work on
    // this network. Answers arrive in order: once the second shows, the first was dropped.
    attempts[0].resolve({ ok: { me: ME, attached: false } });
    const advice = "เครือข่ายนี้ใช้ Google ไม่ได้ ใช้อีเมลแทน";
    attempts[1].resolve({ error: advice });
    await expect.poll(() => signin.getAttribute("data-step")).toBe("email");
    expect(await signin.locator(".signin-error").textContent()).toBe(advice);
    expect(await page.locator("[data-page=account]").getAttribute("data-layout")).toBe("signed-out");
    expect(await page.locator(".toast").count()).toBe(0);
  });

  it("keeps only six digits in the code field and starts over from the address after too many wrong codes", async () => {
    const wrong = "ใส่รหัสผิดหลายครั้งเกินไป ขอรหัสใหม่";
    const { page, native } = await openAccount({
      link_start: () => null,
      link_verify: () => {
        throw new Rejection(wrong);
      },
    });
    const signin = page.locator(".signin");
    await page.getByRole("button", { name: "มีบัญชีอยู่แล้วบน Mac อีกเครื่อง? ใช้บัญชีเดิม →" }).click();
    await page.getByRole("button", { name: "ใช้อีเมลอื่น" }).click();
    const send = signin.getByRole("button", { name: "ส่งรหัส" });
    await signin.getByRole("textbox").fill(" nok example.com");
    expect(await send.isDisabled()).toBe(true);
    await signin.getByRole("textbox").fill(" nok@example.com ");
    await send.click();
    await expect.poll(() => signin.getAttribute("data-step")).toBe("code");
    expect(native.callsOf("link_start")[0].args).toEqual({ email: " nok@example.com " });
    expect(await signin.locator(".signin-hint").textContent()).toBe("ส่งรหัส 6 หลักไปที่ nok@example.com แล้ว ไม่เจอ? ลองดูในโฟลเดอร์สแปม");

    const code = signin.getByRole("textbox");
    const confirm = signin.getByRole("button", { name: "ยืนยัน" });
    await code.fill("12a 3b4 5");
    expect(await code.inputValue()).toBe("12345");
    expect(await confirm.isDisabled()).toBe(true);
    await code.fill("๑12345678x");
    expect(await code.inputValue()).toBe("123456");
    await confirm.click();
    await expect.poll(() => signin.getAttribute("data-step")).toBe("email");
    expect(native.callsOf("link_verify")[0].args).toEqual({ email: " nok@example.com ", code: "123456" });
    expect(await signin.locator(".signin-error").textContent()).toBe(wrong);
  });

  it("shows the signed-out layout after signing out, even when the service refused", async () => {
    const { page, native } = await openAccount({
      get_account: () => ({ me: ME, online: true }),
      logout_device: () => {
        throw new Rejection("ลบข้อมูลเข้าสู่ระบบไม่สำเร็จ");
      },
    });
    await expect.poll(() => page.locator("[data-page=account]").getAttribute("data-layout")).toBe("signed-in");
    expect(await page.locator(".account-email-value").textContent()).toBe("nok@example.com");
    const logout = page.getByRole("button", { name: "ออกจากเครื่องนี้" });
    await logout.click();
    await page.locator("[data-armed=true]").click();
    await expect.poll(() => page.locator("[data-page=account]").getAttribute("data-layout")).toBe("signed-out");
    expect(native.callsOf("logout_device")).toHaveLength(1);
    expect(await page.locator(".toast[data-kind=error] .toast-title").textContent()).toBe("ลบข้อมูลเข้าสู่ระบบไม่สำเร็จ");
    expect(await page.locator("[data-page=account] .account-box > p").first().textContent()).toBe("ออกจากเครื่องนี้แล้ว");
  });

  it("offers no sign-in while the service cannot be reached", async () => {
    const { page } = await openAccount({
      get_account: () => {
        throw new Rejection("offline");
      },
    });
    await expect.poll(() => page.locator("[data-page=account] .account-box > p").textContent()).toBe(
      "ยังไม่ได้เชื่อมต่อ — เปิดใช้ครั้งแรกต้องต่อเน็ตก่อน",
    );
    expect(await page.locator(".signin").count()).toBe(0);
  });
});
