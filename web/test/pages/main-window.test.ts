import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection } from "../fake-native";
import { DEFAULT_NOW, MAIN_PAGE, OVERLAY_PAGE, PageHarness, type OpenOptions } from "../harness";
import { afterRender, readyApp, settingsRecord } from "./fixtures";

// Tables that open one page per row; a page takes seconds on a loaded machine.
const ROW_PAGES_TIMEOUT_MS = 120_000;

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

async function openApp(options: OpenOptions = {}) {
  const opened = await harness.open(MAIN_PAGE, { commands: readyApp(), ...options });
  await opened.page.getByRole("navigation").waitFor();
  return opened;
}

const currentRoute = (opened: { page: import("playwright-core").Page }) =>
  opened.page.locator("nav [aria-current=page]").getAttribute("data-route", { timeout: 1000 }).catch(() => null);

describe("the screen the main window opens on", () => {
  it("starts the wizard where the first run left off, showing the window first", async () => {
    const rows: { name: string; settings: () => unknown; mic: boolean; progress: string | null; shown: number }[] = [
      { name: "mic granted, onboarding not done", settings: () => settingsRecord({ onboarding_completed: false }), mic: true, progress: "2/7 · เลือกเพื่อนตัวมิรน", shown: 1 },
      { name: "onboarding done, mic since revoked", settings: () => settingsRecord(), mic: false, progress: "1/7 · ไมโครโฟน", shown: 1 },
      {
        name: "settings unreadable",
        settings: () => {
          throw new Rejection("settings_store_unavailable");
        },
        mic: true,
        // An error answer counts as not completed; the granted microphone skips step 1.
        progress: "2/7 · เลือกเพื่อนตัวมิรน",
        shown: 1,
      },
      { name: "onboarding done, mic granted", settings: () => settingsRecord(), mic: true, progress: null, shown: 0 },
    ];
    for (const row of rows) {
      const { page, native } = await harness.open(MAIN_PAGE, {
        commands: readyApp({
          get_app_settings: row.settings,
          "plugin:macos-permissions|check_microphone_permission": () => row.mic,
        }),
      });
      if (row.progress) {
        await expect.poll(() => page.locator(".wizard-progress").textContent(), { message: row.name }).toBe(row.progress);
        expect(await page.locator("html").getAttribute("data-onboarding-active"), row.name).not.toBeNull();
        expect(await page.getByRole("navigation").count(), row.name).toBe(0);
      } else {
        await page.getByRole("navigation").waitFor();
      }
      expect(native.callsOf("show_main_window_command"), row.name).toHaveLength(row.shown);
    }
  }, ROW_PAGES_TIMEOUT_MS);

  it("names the dictation key the Thai way in the first step", async () => {
    const rows: [string, string][] = [
      ["option_right", "กด ⌥ ขวา ค้าง · พูด · ปล่อย = ได้ข้อความพร้อมส่ง"],
      ["", "กด ⌥ ขวา ค้าง · พูด · ปล่อย = ได้ข้อความพร้อมส่ง"],
      ["ctrl+command+v", "กด ⌃ ⌘ V ค้าง · พูด · ปล่อย = ได้ข้อความพร้อมส่ง"],
    ];
    for (const [key, headline] of rows) {
      const transcribe = { id: "transcribe", name: "", description: "", default_binding: "option_right", current_binding: key };
      const { page } = await harness.open(MAIN_PAGE, {
        commands: readyApp({ "plugin:macos-permissions|check_microphone_permission": () => false }, { bindings: { transcribe } }),
      });
      await expect.poll(() => page.locator(".wizard-headline").textContent(), { message: key }).toBe(headline);
    }
  }, ROW_PAGES_TIMEOUT_MS);

  it("finishing the wizard stores completion and initialises input and shortcuts once", async () => {
    const { page, native } = await harness.open(MAIN_PAGE, {
      commands: readyApp({ get_app_settings: () => settingsRecord({ onboarding_completed: false }) }),
    });
    // Each step's way on; the Accessibility step grants (and initialises) by itself.
    const next = page.locator(".wizard-step .wizard-next");
    for (let step = 2; step < 7; step += 1) {
      await expect.poll(() => page.locator(".wizard").getAttribute("data-step")).toBe(String(step));
      await next.click();
    }
    await expect.poll(() => next.textContent()).toBe("เริ่มใช้มิรน");
    const before = { shortcuts: native.callsOf("initialize_shortcuts").length, enigo: native.callsOf("initialize_enigo").length };
    await next.click();
    await page.getByRole("navigation").waitFor();
    expect(native.callsOf("complete_onboarding")).toHaveLength(1);
    const steps = native
      .callsOf("track_event")
      .map((call) => call.args.event as { name: string; props?: { step: number } })
      .filter((event) => event.name === "onboarding_step")
      .map((event) => event.props?.step);
    expect(steps).toEqual([2, 3, 4, 5, 6, 7]);
    await expect.poll(() => native.callsOf("initialize_shortcuts").length).toBe(before.shortcuts + 1);
    expect(native.callsOf("initialize_enigo")).toHaveLength(before.enigo + 1);
    expect(native.callsOf("get_available_microphones")).toHaveLength(1);
  });
});

describe("the sidebar", () => {
  it("labels every section in Thai and marks the current one", async () => {
    const opened = await openApp();
    const labels = await opened.page.locator("nav button").allTextContents();
    expect(labels).toEqual(["หน้าแรก", "คำของฉัน", "เพื่อนตัวมิรน", "สถิติ", "โน้ต", "บัญชี", "ตั้งค่า", "ช่วยเหลือ"]);
    expect(await currentRoute(opened)).toBe("home");
    await opened.page.locator("button[data-route=stats]").click();
    expect(await currentRoute(opened)).toBe("stats");
    expect(await opened.page.locator("html").getAttribute("lang")).toBe("th");
  });

  it("follows navigate events: aliases resolve, Debug opens without its row, unknown names are ignored", async () => {
    const opened = await openApp();
    const steps: [string, string | null, string][] = [
      ["stats", "stats", "stats"],
      ["history", "home", "home"],
      ["debug", null, "debug"],
      ["no-such-page", null, "debug"],
      ["about", "help", "help"],
    ];
    for (const [name, marked, page] of steps) {
      await opened.emit("navigate", name);
      await expect.poll(() => opened.page.locator("[data-page]").getAttribute("data-page"), { message: name }).toBe(page);
      expect(await currentRoute(opened), name).toBe(marked);
    }
    expect(await opened.page.locator("button[data-route=debug]").count()).toBe(0);

    // The Debug page previews the wizard over the app until its exit button is pressed.
    await opened.emit("navigate", "debug");
    await opened.page.getByRole("button", { name: "ดูตัวอย่าง", exact: true }).click();
    await expect.poll(() => opened.page.locator(".wizard-progress").textContent()).toBe("1/7 · ไมโครโฟน");
    const exit = opened.page.locator(".preview-exit");
    expect(await exit.textContent()).toBe("ออกจากโหมดตัวอย่าง");
    await opened.page.locator(".wizard-step .wizard-next").click();
    await exit.click();
    await opened.page.getByRole("navigation").waitFor();
    expect(opened.native.callsOf("track_event")).toHaveLength(0);
    expect(opened.native.callsOf("complete_onboarding")).toHaveLength(0);
  });

  it("Shift with Control or Command and D toggles debug mode through the settings store", async () => {
    let debug = false;
    const opened = await openApp({
      commands: readyApp({
        get_app_settings: () => settingsRecord({ debug_mode: debug }),
        change_debug_mode_setting: (args) => {
          debug = args.enabled as boolean;
          return null;
        },
      }),
    });
    const debugRow = opened.page.locator("button[data-route=debug]");
    await opened.page.keyboard.press("Control+Shift+D");
    await expect.poll(() => debugRow.count()).toBe(1);
    await opened.page.keyboard.press("Meta+Shift+d");
    await expect.poll(() => debugRow.count()).toBe(0);
    expect(opened.native.callsOf("change_debug_mode_setting").map((call) => call.args)).toEqual([{ enabled: true }, { enabled: false }]);
  });

  it("shows the account line in the footer and opens Account from its sign-up button", async () => {
    const rows: [unknown, string][] = [
      [{ me: null, online: true }, "ออกจากเครื่องนี้แล้ว"],
      [{ me: null, online: false }, "ยังไม่ได้เชื่อมต่อ — เปิดใช้ครั้งแรกต้องต่อเน็ตก่อน"],
      [{ me: { now: "x", min_version: "4.0.0", email: "a@b.co", email_verified: false }, online: false }, "a@b.co(ออฟไลน์ — แสดงสถานะล่าสุดที่มี)สมัครใช้งาน"],
      [{ me: { now: "x", min_version: "4.0.0", email: "a@b.co", email_verified: true }, online: true }, "a@b.co"],
    ];
    for (const [status, line] of rows) {
      const opened = await openApp({ commands: readyApp({ get_account: () => status }) });
      await expect.poll(() => opened.page.locator(".account-line").textContent()).toBe(line);
      if (line.endsWith("สมัครใช้งาน")) {
        await opened.page.locator(".account-verify").click();
        expect(await currentRoute(opened)).toBe("account");
      }
    }
  }, ROW_PAGES_TIMEOUT_MS);
});

describe("Accessibility trust", () => {
  it("locks the app behind the gate and brings back the same section within a second of the grant", async () => {
    let trusted = true;
    const opened = await openApp({ commands: readyApp({ get_ax_state: () => ({ trusted }) }) });
    const { page, native } = opened;
    await page.locator("button[data-route=notes]").click();
    await page.clock.pauseAt(DEFAULT_NOW + 60_000);
    const initialised = native.callsOf("initialize_shortcuts").length;

    trusted = false;
    await opened.emit("ax-state-event", { trusted: false });
    const title = page.locator(".ax-gate-title");
    await expect.poll(() => title.textContent()).toBe("เปิดสิทธิ์ Accessibility ก่อนใช้มิรน");
    expect(await page.getByRole("navigation").count()).toBe(0);
    await expect.poll(() => native.callsOf("show_main_window_command").length).toBe(1);
    expect(await page.locator(".ax-guide-path").textContent()).toBe(
      "ความเป็นส่วนตัวและความปลอดภัย › การช่วยการเข้าถึงPrivacy & Security › Accessibility",
    );

    // Pressing the button twice asks twice; System Settings opens 300 ms after each request.
    await page.locator(".ax-gate-actions button").click();
    await page.locator(".ax-gate-actions button").click();
    expect(await page.locator(".ax-gate-waiting").textContent()).toBe("กำลังรอให้เปิดสวิตช์…");
    await page.clock.runFor(300);
    await expect.poll(() => native.callsOf("open_accessibility_settings").length).toBe(2);
    expect(native.callsOf("plugin:macos-permissions|request_accessibility_permission")).toHaveLength(2);

    // The switch turned on in System Settings; no event comes, the poll finds it.
    trusted = true;
    await page.clock.runFor(1000);
    await page.getByRole("navigation").waitFor();
    expect(await currentRoute(opened)).toBe("notes");
    await expect.poll(() => native.callsOf("initialize_shortcuts").length).toBe(initialised + 1);
    expect(native.callsOf("initialize_enigo")).toHaveLength(initialised + 1);
  });

  it("never lets an older trust poll answered late lock the app again after a newer one unlocked it", async () => {
    let trusted = true;
    let hold = false;
    let release: (state: unknown) => void = () => undefined;
    const opened = await openApp({
      commands: readyApp({
        get_ax_state: () => {
          if (!hold) return { trusted };
          hold = false;
          return new Promise((resolve) => (release = resolve));
        },
      }),
    });
    const { page, native } = opened;
    await page.clock.pauseAt(DEFAULT_NOW + 60_000);
    trusted = false;
    await opened.emit("ax-state-event", { trusted: false });
    await page.locator(".ax-gate-title").waitFor();

    // A poll whose answer is slow, then a newer one that finds the switch on.
    const reads = native.callsOf("get_ax_state").length;
    hold = true;
    await page.clock.runFor(1000);
    await expect.poll(() => native.callsOf("get_ax_state").length).toBe(reads + 1);
    trusted = true;
    await page.clock.runFor(1000);
    await page.getByRole("navigation").waitFor();

    release({ trusted: false });
    await afterRender(page);
    expect(await page.locator(".ax-gate").count()).toBe(0);
    expect(await page.getByRole("navigation").count()).toBe(1);
  });

  it("Secure Input banner counts each binding once, chooses the singular text for 1, and returns after dismissal", async () => {
    const status = (over: Record<string, unknown>) => ({
      sustained: true,
      degraded_bindings: [],
      uncovered_bindings: [],
      recorder_blocked: false,
      culprit_name: null,
      ...over,
    });
    const opened = await openApp({
      commands: readyApp({
        get_secure_input_status: () => status({ uncovered_bindings: ["transcribe"], degraded_bindings: ["transcribe"], culprit_name: "1Password" }),
      }),
    });
    const banner = opened.page.locator(".banner-secure .banner-text");
    await expect.poll(() => banner.textContent()).toBe("1Password อาจกำลังบล็อกปุ่มลัด 1 ปุ่ม");

    const rows: [Record<string, unknown>, string | null][] = [
      [{ uncovered_bindings: ["transcribe"], degraded_bindings: ["paste_last"] }, "macOS กำลังบล็อกปุ่มลัด 2 ปุ่มชั่วคราว"],
      [{ sustained: false, uncovered_bindings: ["transcribe"] }, null],
      [{ sustained: false, recorder_blocked: true, culprit_name: "Terminal" }, "Terminal อาจกำลังบล็อกการเปลี่ยนปุ่มลัด"],
      [{ recorder_blocked: true }, "macOS กำลังบล็อกการเปลี่ยนปุ่มลัดชั่วคราว"],
    ];
    for (const [over, text] of rows) {
      await opened.emit("secure-input-changed", status(over));
      await expect.poll(() => banner.count(), { message: JSON.stringify(over) }).toBe(text ? 1 : 0);
      if (text) {
        expect(await banner.textContent()).toBe(text);
      }
    }

    await opened.page.getByRole("button", { name: "ปิด" }).click();
    expect(await banner.count()).toBe(0);
    await opened.emit("secure-input-changed", status({ recorder_blocked: true }));
    expect(await banner.count()).toBe(0);
    await opened.emit("secure-input-changed", status({}));
    await opened.emit("secure-input-changed", status({ recorder_blocked: true }));
    await expect.poll(() => banner.count()).toBe(1);
  });
});

describe("window-wide events", () => {
  it("turns recording and transcription failures into at most three toasts that leave after 4 s", async () => {
    const opened = await openApp();
    await opened.page.clock.pauseAt(DEFAULT_NOW + 60_000);
    const toasts = opened.page.locator(".toast");
    const texts = () => toasts.evaluateAll((items) => items.map((item) => item.textContent));
    await opened.emit("recording-error", { error_type: "microphone_permission_denied", detail: null });
    await opened.emit("recording-error", { error_type: "no_input_device" });
    await opened.emit("recording-error", { error_type: "stream_failed", detail: null });
    await expect.poll(texts).toEqual([
      "ยังไม่ได้อนุญาตไมโครโฟนอนุญาตได้ที่ การตั้งค่าระบบ › ความเป็นส่วนตัวและความปลอดภัย › ไมโครโฟน",
      "ไม่พบไมโครโฟนต่อไมโครโฟนหรือหูฟัง แล้วลองอีกครั้ง",
      "เริ่มอัดเสียงไม่ได้: Unknown error",
    ]);
    await opened.emit("transcription-error", "ถอดข้อความไม่สำเร็จ ลองใหม่อีกครั้ง");
    await expect.poll(texts).toEqual([
      "ไม่พบไมโครโฟนต่อไมโครโฟนหรือหูฟัง แล้วลองอีกครั้ง",
      "เริ่มอัดเสียงไม่ได้: Unknown error",
      "ถอดเสียงไม่สำเร็จถอดข้อความไม่สำเร็จ ลองใหม่อีกครั้ง",
    ]);
    await opened.page.clock.runFor(4000);
    await expect.poll(() => toasts.count()).toBe(0);
  });

  it("says once, in Thai, that history is not kept when the run has no data folder", async () => {
    const opened = await openApp({ commands: readyApp({ is_history_storage_available: () => false }) });
    const toasts = opened.page.locator(".toast");
    await expect.poll(() => toasts.evaluateAll((items) => items.map((item) => item.textContent))).toEqual([
      "เก็บประวัติไม่ได้หาโฟลเดอร์ข้อมูลของมิรนไม่เจอ — ยังพูดได้ตามปกติ แต่จะไม่เก็บประวัติไว้",
    ]);
    expect(opened.native.callsOf("is_history_storage_available")).toHaveLength(1);
  });

  it("puts text dictated into this window into its focused text field, else on the clipboard", async () => {
    const opened = await openApp();
    const { page } = opened;
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.evaluate(() => {
      const field = document.createElement("input");
      field.id = "probe";
      field.value = "ab";
      const fixed = document.createElement("textarea");
      fixed.id = "fixed";
      fixed.readOnly = true;
      document.querySelector("[data-page]")!.append(field, fixed);
    });
    await page.locator("#probe").focus();
    await page.evaluate(() => (document.getElementById("probe") as HTMLInputElement).setSelectionRange(1, 1));
    await opened.emit("own-window-dictation", "สวัสดี");
    await expect.poll(() => page.locator("#probe").inputValue()).toBe("aสวัสดีb");

    await page.locator("#fixed").focus();
    await opened.emit("own-window-dictation", "ข้อความ");
    await expect.poll(() => page.locator(".toast").textContent()).toBe(
      "คัดลอกไว้แล้ว — ยังไม่ได้เลือกช่องพิมพ์ คลิกในช่องแล้วกด ⌘V",
    );
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("ข้อความ");
  });
});

describe("the settings store", () => {
  it("shows a change at once and puts the old value back when the change fails", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const opened = await openApp({
      commands: readyApp({
        change_polish_off_setting: () => new Promise((done) => (answer = done)),
      }),
    });
    await opened.page.locator("button[data-route=general]").click();
    const toggle = opened.page.getByRole("switch", { name: "ข้ามการเกลาข้อความด้วย AI" });
    expect(await toggle.isChecked()).toBe(false);
    await toggle.click({ force: true });
    await expect.poll(() => toggle.isChecked()).toBe(true);
    expect(await toggle.isDisabled()).toBe(true);
    expect(opened.native.callsOf("change_polish_off_setting")[0].args).toEqual({ enabled: true });
    answer(Promise.reject(new Rejection("settings_store_unavailable")));
    await expect.poll(() => toggle.isChecked()).toBe(false);
    expect(await toggle.isDisabled()).toBe(false);
  });

  it("runs an action: only the newest answer counts, and a failure shows its text as a toast", async () => {
    const answers: ((value: unknown) => void)[] = [];
    const opened = await openApp({
      commands: readyApp({ set_history_day_only: () => new Promise((done) => answers.push(done)) }, { recording_retention_period: "days7" }),
    });
    const { page, native } = opened;
    await page.locator("button[data-route=general]").click();
    const dayOnly = page.getByRole("switch", { name: "ลบประวัติเมื่อครบ 24 ชั่วโมง" });
    const toasts = () => page.locator(".toast").allTextContents();

    // The second call supersedes the first: its success re-reads the settings, and the
    // first call's failure, answered later, shows nothing.
    await dayOnly.click({ force: true });
    await dayOnly.click({ force: true });
    await expect.poll(() => answers.length).toBe(2);
    const reads = native.callsOf("get_app_settings").length;
    answers[1](null);
    await expect.poll(() => native.callsOf("get_app_settings").length).toBe(reads + 1);
    answers[0](Promise.reject(new Rejection("database is locked")));

    await dayOnly.click({ force: true });
    await expect.poll(() => answers.length).toBe(3);
    answers[2](Promise.reject(new Rejection("ลบประวัติเก่าไม่สำเร็จ")));
    await expect.poll(toasts).toEqual(["ลบประวัติเก่าไม่สำเร็จ"]);

    // A failure without a text of its own (the bridge broke) speaks the page's language.
    await dayOnly.click({ force: true });
    await expect.poll(() => answers.length).toBe(4);
    answers[3](Promise.reject(new Error("bridge broke")));
    await expect.poll(async () => (await toasts())[1]?.startsWith("ไม่สำเร็จ — ลองอีกครั้ง")).toBe(true);
    expect(native.callsOf("set_history_day_only").map((call) => call.args)).toEqual([
      { enabled: true },
      { enabled: true },
      { enabled: true },
      { enabled: true },
    ]);
    expect(native.callsOf("get_app_settings")).toHaveLength(reads + 1);
  });

  it("re-reads the record on settings-changed, and the device list too for the microphone", async () => {
    const opened = await openApp();
    const { native } = opened;
    await expect.poll(() => native.callsOf("plugin:event|listen").some((call) => call.args.event === "settings-changed")).toBe(true);
    const reads = native.callsOf("get_app_settings").length;
    const lists = native.callsOf("get_available_microphones").length;
    await opened.emit("settings-changed", { setting: "theme", value: "dark" });
    await expect.poll(() => native.callsOf("get_app_settings").length).toBe(reads + 1);
    expect(native.callsOf("get_available_microphones")).toHaveLength(lists);
    await opened.emit("settings-changed", { setting: "selected_microphone", value: "Default" });
    await expect.poll(() => native.callsOf("get_available_microphones").length).toBe(lists + 1);
    expect(native.callsOf("plugin:event|listen").filter((call) => call.args.event === "settings-changed")).toHaveLength(1);
  });
});

describe("theme tokens", () => {
  it("follow the system appearance unless the theme forces a set", async () => {
    const rows: ["light" | "dark", string, string, string][] = [
      ["dark", "system", "rgb(44, 43, 41)", "rgb(242, 140, 187)"],
      ["light", "system", "rgb(251, 251, 251)", "rgb(250, 162, 202)"],
      ["light", "dark", "rgb(44, 43, 41)", "rgb(242, 140, 187)"],
      ["dark", "light", "rgb(251, 251, 251)", "rgb(250, 162, 202)"],
    ];
    for (const [colorScheme, theme, background, accent] of rows) {
      const { page } = await openApp({ colorScheme, commands: readyApp({}, { theme }) });
      await expect.poll(() => page.locator("html").getAttribute("data-theme")).toBe(theme === "system" ? null : theme);
      const seen = await page.evaluate(() => ({
        background: getComputedStyle(document.body).backgroundColor,
        accent: getComputedStyle(document.querySelector("nav [aria-current=page]")!).backgroundColor,
      }));
      expect(seen, `${theme} on a ${colorScheme} system`).toEqual({ background, accent });
    }
  }, ROW_PAGES_TIMEOUT_MS);
});

describe("the Settings page", () => {
  it("sets out its five groups in order; language and theme change the page at once and are saved", async () => {
    const opened = await openApp({
      commands: readyApp({
        change_theme_setting: () => {
          throw new Rejection("settings_store_unavailable");
        },
        change_app_language_setting: () => null,
      }),
    });
    const { page, native } = opened;
    await page.locator("button[data-route=general]").click();
    expect(await page.locator(".settings-group-title").allTextContents()).toEqual([
      "1 · ปุ่มพูด",
      "2 · ไมโครโฟน",
      "3 · ทั่วไป",
      "ส่งออกข้อมูลในเครื่อง",
      "4 · สิทธิ์การใช้งาน",
    ]);
    expect(await page.locator("#permissions .settings-group-description").textContent()).toBe("เปิดสิทธิ์เหล่านี้ให้มิรน จะได้ใช้ได้ทุกแอป");

    // The general group's rows in order: each row's title, or its button when it has none.
    const general = page.locator(".settings-group", { hasText: "3 · ทั่วไป" }).locator(".settings-group-box > *");
    const rowNames = () =>
      general.evaluateAll((rows) =>
        rows.map((row) => (row.querySelector(".setting-row-title") ?? row.querySelector("button"))?.textContent?.trim() ?? ""),
      );
    await expect.poll(rowNames).toEqual([
      "เรียกน้องออกมาบนจอ",
      "คุยกับทีมมิรน",
      "สถิติของคุณ",
      "เปิดมิรนเมื่อเปิดเครื่อง",
      "เสียง",
      "ปิดเสียง Mac ตอนพูด",
      "ภาษา",
      "ธีม",
      "เก็บประวัติไว้ในเครื่องนี้ 7 วัน",
      "ลบประวัติเมื่อครบ 24 ชั่วโมง",
      "ข้ามการเกลาข้อความด้วย AI",
      "ใช้ข้อความก่อนเคอร์เซอร์ช่วยสะกดคำ",
      "ข้อมูลของคุณ",
      "อัปเดต",
    ]);
    await page.getByRole("button", { name: "เขียนถึงทีม" }).click();
    await expect.poll(() => currentRoute(opened)).toBe("help");
    await page.locator("button[data-route=general]").click();
    await page.getByRole("button", { name: "ดูสถิติ" }).click();
    await expect.poll(() => currentRoute(opened)).toBe("stats");
    await page.locator("button[data-route=general]").click();

    // A failing save keeps the theme the page applied; the next start brings back the stored one.
    await page.getByRole("button", { name: "ธีม" }).click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["ตามระบบ", "สว่าง", "มืด"]);
    await page.getByRole("option", { name: "มืด" }).click();
    expect(await page.locator("html").getAttribute("data-theme")).toBe("dark");
    await expect.poll(() => native.callsOf("change_theme_setting").map((call) => call.args)).toEqual([{ theme: "dark" }]);
    expect(await page.locator("html").getAttribute("data-theme")).toBe("dark");

    await page.getByRole("button", { name: "ภาษา" }).click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["ไทย (Thai)", "English (English)"]);
    await page.getByRole("option", { name: "English (English)" }).click();
    await expect.poll(() => page.locator("button[data-route=general]").textContent()).toBe("Settings");
    expect(native.callsOf("change_app_language_setting").map((call) => call.args)).toEqual([{ language: "en" }]);
  });
});

describe("language and theme", () => {
  it("takes the language from the settings, else from the OS locale", async () => {
    const rows: [string, string | null, string, string][] = [
      ["", "en-GB", "Home", "en"],
      ["EN_us", "th-TH", "Home", "en"],
      ["fr", "en-GB", "หน้าแรก", "th"],
      ["th", "en-US", "หน้าแรก", "th"],
    ];
    for (const [appLanguage, locale, home, lang] of rows) {
      const opened = await openApp({ locale, commands: readyApp({}, { app_language: appLanguage }) });
      const label = opened.page.locator("button[data-route=home]");
      await expect.poll(() => label.textContent(), { message: appLanguage }).toBe(home);
      expect(await opened.page.locator("html").getAttribute("lang")).toBe(lang);
      expect(await opened.page.locator("html").getAttribute("dir")).toBe("ltr");
    }
  }, ROW_PAGES_TIMEOUT_MS);

  it("applies the stored theme, then the settings' theme; only the overlay follows theme-changed", async () => {
    const main = await openApp({ commands: readyApp({}, { theme: "dark" }) });
    const root = main.page.locator("html");
    await expect.poll(() => root.getAttribute("data-theme")).toBe("dark");
    expect(await main.page.evaluate(() => localStorage.getItem("olvo.theme"))).toBe("dark");
    expect(await main.page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(44, 43, 41)");
    await main.emit("theme-changed", "light");
    expect(await root.getAttribute("data-theme")).toBe("dark");

    const overlay = await harness.open(OVERLAY_PAGE, { commands: readyApp({}, { theme: "system" }) });
    const overlayRoot = overlay.page.locator("html");
    await expect.poll(() => overlay.native.callsOf("plugin:event|listen").some((call) => call.args.event === "theme-changed")).toBe(true);
    expect(await overlayRoot.getAttribute("data-theme")).toBeNull();
    await overlay.emit("theme-changed", "dark");
    await expect.poll(() => overlayRoot.getAttribute("data-theme")).toBe("dark");
    await overlay.emit("theme-changed", "system");
    await expect.poll(() => overlayRoot.getAttribute("data-theme")).toBeNull();
  }, ROW_PAGES_TIMEOUT_MS);
});
