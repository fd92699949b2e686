import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { DEFAULT_NOW, MAIN_PAGE, PageHarness, type OpenedPage, type OpenOptions } from "../harness";
import { afterRender, readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const binding = (id: string, key: string, fallback = key) => ({ id, name: id, description: "", default_binding: fallback, current_binding: key });

/** An app whose back end stores bindings as change_binding is told, refusing the keys in `refused`. */
function keyApp(refused: Record<string, string> = {}, overrides: CommandTable = {}) {
  const bindings: Record<string, ReturnType<typeof binding>> = { transcribe: binding("transcribe", "option_right") };
  return readyApp({
    get_app_settings: () => settingsRecord({ bindings: structuredClone(bindings) }),
    start_olvo_keys_recording: () => null,
    stop_olvo_keys_recording: () => null,
    check_hotkey: (args) => ({ normalized: args.binding, verdict: "ok", code: null }),
    get_fn_usage_type: () => null,
    get_autostart_state: () => "off",
    get_permissions: () => ({ mic: "granted", accessibility: true, hotkey_ready: true }),
    change_binding: (args) => {
      const key = args.binding as string;
      if (refused[key]) {
        return { success: false, error: refused[key] };
      }
      bindings[args.id as string] = { ...bindings[args.id as string], current_binding: key };
      return { success: true, binding: bindings[args.id as string] };
    },
    ...overrides,
  });
}

async function openSettings(options: OpenOptions): Promise<OpenedPage> {
  const opened = await harness.open(MAIN_PAGE, options);
  await opened.page.getByRole("navigation").waitFor();
  await opened.page.locator("button[data-route=general]").click();
  return opened;
}

async function openDebug(options: OpenOptions): Promise<OpenedPage> {
  const opened = await harness.open(MAIN_PAGE, options);
  await opened.page.getByRole("navigation").waitFor();
  await opened.emit("navigate", "debug");
  await opened.page.locator("[data-page=debug]").waitFor();
  return opened;
}

const listening = (opened: OpenedPage, event: string) =>
  opened.native.callsOf("plugin:event|listen").filter((call) => call.args.event === event).length -
  opened.native.callsOf("plugin:event|unlisten").filter((call) => call.args.event === event).length;

const key = (hotkey: string, name: string | null, down: boolean, modifiers: string[] = []) => ({
  modifiers,
  key: name,
  is_key_down: down,
  hotkey_string: hotkey,
});

describe("recording the dictation key", () => {
  it("stores Right ⌥ alone and ⌃ ⌘ V, Escape cancels, and a refused key puts the previous one back", async () => {
    const opened = await openSettings({ commands: keyApp({ "ctrl+shift+k": "hotkey:in-use" }) });
    const { page, native } = opened;
    const current = page.locator(".hotkey-current");
    const field = page.locator(".hotkey-custom .key-field-button");
    const toasts = () => page.locator(".toast").allTextContents();
    await expect.poll(() => current.textContent()).toBe("ปุ่มพูดของคุณ: ⌥ ขวา");
    expect(await field.textContent()).toBe("คลิกเพื่อตั้ง");

    const record = async (events: ReturnType<typeof key>[]) => {
      const before = native.callsOf("stop_olvo_keys_recording").length;
      await field.click();
      await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(1);
      expect(native.callsOf("start_olvo_keys_recording").at(-1)?.args).toEqual({ bindingId: "transcribe" });
      for (const event of events) {
        await opened.emit("olvo-keys-event", event);
      }
      await expect.poll(() => native.callsOf("stop_olvo_keys_recording").length).toBe(before + 1);
    };
    const stored = () => native.callsOf("change_binding").map((call) => call.args.binding);

    // ⌃ then ⌘ then V: the combination of the V key-down, shown while held.
    await field.click();
    await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(1);
    expect(await page.locator(".key-field-recording").textContent()).toBe("กดปุ่มที่ต้องการ…");
    await opened.emit("olvo-keys-event", key("", "space", false));
    await opened.emit("olvo-keys-event", key("ctrl", null, true, ["ctrl"]));
    await opened.emit("olvo-keys-event", key("ctrl+command", null, true, ["ctrl", "command"]));
    await opened.emit("olvo-keys-event", key("ctrl+command+v", "v", true, ["ctrl", "command"]));
    await expect.poll(() => page.locator(".key-field-recording").textContent()).toBe("⌃ ⌘ V");
    await opened.emit("olvo-keys-event", key("ctrl+command", "v", false, ["ctrl", "command"]));
    await expect.poll(() => current.textContent()).toBe("ปุ่มพูดของคุณ: ⌃ ⌘ V");
    expect(stored()).toEqual(["ctrl+command+v"]);
    await expect.poll(toasts).toEqual(["ตั้งปุ่มพูดเป็น ⌃ ⌘ V แล้ว"]);
    expect(await field.textContent()).toBe("⌃ ⌘ V");

    // Right ⌥ alone, taken when it is let go.
    await record([key("option_right", null, true, ["option_right"]), key("", null, false)]);
    await expect.poll(() => current.textContent()).toBe("ปุ่มพูดของคุณ: ⌥ ขวา");
    expect(stored()).toEqual(["ctrl+command+v", "option_right"]);

    // Escape alone cancels and stores the previous key again.
    await record([key("escape", "escape", true)]);
    expect(stored()).toEqual(["ctrl+command+v", "option_right", "option_right"]);
    expect(await current.textContent()).toBe("ปุ่มพูดของคุณ: ⌥ ขวา");
    await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(0);

    // A key the back end refuses: its text, and the previous key stored again.
    await record([key("ctrl+shift+k", "k", true, ["ctrl", "shift"]), key("ctrl+shift", "k", false, ["ctrl", "shift"])]);
    expect(stored()).toEqual(["ctrl+command+v", "option_right", "option_right", "ctrl+shift+k", "option_right"]);
    await expect.poll(async () => (await toasts()).at(-1)).toBe("ปุ่มลัดอื่นของมิรนใช้ปุ่มนี้อยู่แล้ว ลองปุ่มอื่น");
    expect(await current.textContent()).toBe("ปุ่มพูดของคุณ: ⌥ ขวา");
  });

  it("offers going back to the default only when there is one, or a key to remove", async () => {
    const bindings = {
      transcribe: binding("transcribe", "option_right"),
      transcribe_2: binding("transcribe_2", "", ""),
      transcribe_3: binding("transcribe_3", "ctrl+k", ""),
    };
    const { page } = await openSettings({ commands: keyApp({}, { get_app_settings: () => settingsRecord({ bindings }) }) });
    await page.locator(".key-field-button").nth(2).waitFor();
    expect(await page.locator(".key-field-button").allTextContents()).toEqual(["คลิกเพื่อตั้ง", "ยังไม่ได้ตั้ง", "⌃ K"]);
    expect(await page.locator(".key-field-reset").allTextContents()).toEqual(["กลับเป็น ⌥ ขวา", "กลับเป็น ยังไม่ได้ตั้ง"]);
  });

  it("tests the key: a wrong key is a mismatch, and 20 s without a key is a timeout", async () => {
    const opened = await openSettings({ commands: keyApp() });
    const { page } = opened;
    const status = page.locator(".hotkey-test-status");
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.getByRole("button", { name: "ลองกด" }).click();
    await expect.poll(() => status.textContent()).toBe("กดปุ่มพูดของคุณ…");
    await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(1);
    await opened.emit("olvo-keys-event", key("command_right", null, true, ["command_right"]));
    await opened.emit("olvo-keys-event", key("", null, false));
    await expect.poll(() => status.textContent()).toBe("ยังไม่ใช่ — ปุ่มพูดของคุณคือ ⌥ ขวา");
    await opened.emit("olvo-keys-event", key("option_right", null, true, ["option_right"]));
    await opened.emit("olvo-keys-event", key("", null, false));
    await expect.poll(() => status.textContent()).toBe("ใช่เลย! กดค้าง = พูด · แตะ = ล็อก");
    await page.getByRole("button", { name: "เสร็จ" }).click();
    await expect.poll(() => opened.native.callsOf("stop_olvo_keys_recording").length).toBe(1);

    await page.getByRole("button", { name: "ลองกด" }).click();
    await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(1);
    await page.clock.runFor(20_000);
    await expect.poll(() => status.textContent()).toBe("ยังไม่ได้กดปุ่มเลย กด “ลองกด” อีกครั้ง");
    expect(opened.native.callsOf("stop_olvo_keys_recording")).toHaveLength(2);
  });

  it("shows the newest key's check when an older one answers after it", async () => {
    let release: (check: unknown) => void = () => undefined;
    const opened = await openSettings({
      commands: keyApp({}, {
        check_hotkey: (args) =>
          args.binding === "command_right" ? new Promise((resolve) => (release = resolve)) : { normalized: args.binding, verdict: "ok", code: null },
      }),
    });
    const { page, native } = opened;
    const status = page.locator(".hotkey-test-status");
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.getByRole("button", { name: "ลองกด" }).click();
    await expect.poll(() => listening(opened, "olvo-keys-event")).toBe(1);
    await opened.emit("olvo-keys-event", key("command_right", null, true, ["command_right"]));
    await opened.emit("olvo-keys-event", key("", null, false));
    await expect.poll(() => native.callsOf("check_hotkey").filter((call) => call.args.binding === "command_right").length).toBe(1);
    await opened.emit("olvo-keys-event", key("option_right", null, true, ["option_right"]));
    await opened.emit("olvo-keys-event", key("", null, false));
    await expect.poll(() => status.textContent()).toBe("ใช่เลย! กดค้าง = พูด · แตะ = ล็อก");

    release({ normalized: "command_right", verdict: "ok", code: null });
    await afterRender(page);
    expect(await status.textContent()).toBe("ใช่เลย! กดค้าง = พูด · แตะ = ล็อก");
  });
});

describe("the fn preset", () => {
  // A desktop whose keyboard never reports fn refuses the key; elsewhere fn is a preset like the others.
  it.each([
    { where: "where the back end refuses fn", verdict: "reject", code: "fn-unavailable", disabled: true, hint: "ใช้ไม่ได้บนเครื่องนี้", stored: "option_right" },
    { where: "where fn can be pressed", verdict: "ok", code: null, disabled: false, hint: "ปุ่ม 🌐 มุมซ้ายล่าง", stored: "fn" },
  ])("$where", async ({ verdict, code, disabled, hint, stored }) => {
    const opened = await openSettings({
      commands: keyApp({}, {
        check_hotkey: (args) => (args.binding === "fn" ? { normalized: "fn", verdict, code } : { normalized: args.binding, verdict: "ok", code: null }),
      }),
    });
    const { page, native } = opened;
    const fn = page.locator(".hotkey-presets .choice").filter({ has: page.locator(".preset-key", { hasText: /^fn/ }) });
    await expect.poll(() => fn.locator(".preset-hint").textContent()).toBe(hint);
    expect(await fn.isDisabled()).toBe(disabled);
    await fn.click({ force: true });
    await afterRender(page);
    const changes = native.callsOf("change_binding").map((call) => call.args.binding);
    expect(changes).toEqual(disabled ? [] : ["fn"]);
    await expect.poll(() => page.locator(".hotkey-current").textContent()).toContain(stored === "fn" ? "fn" : "⌥");
  });
});

describe("start at login", () => {
  it("shows each state's line, switch and Open Settings button", async () => {
    let state = "off";
    const opened = await openSettings({ commands: keyApp({}, { get_autostart_state: () => state, change_autostart_setting: () => "on" }) });
    const { page, native } = opened;
    const row = page.locator(".autostart-row");
    const toggle = row.getByRole("switch");
    const rows: { state: string; line: string | null; on: boolean; disabled: boolean; openSettings: boolean }[] = [
      { state: "on", line: "เปิดเครื่องครั้งหน้า มิรนจะรออยู่ในแถบเมนู", on: true, disabled: false, openSettings: false },
      { state: "off", line: null, on: false, disabled: false, openSettings: false },
      { state: "needs_approval", line: "Mac ปิดตัวเลือกนี้ไว้ — กด “เปิดการตั้งค่า” แล้วอนุญาตมิรน", on: false, disabled: false, openSettings: true },
      { state: "move_to_applications", line: "ย้ายมิรนไปไว้ในโฟลเดอร์แอปพลิเคชัน แล้วเปิดจากที่นั่นก่อน", on: false, disabled: true, openSettings: false },
      { state: "dev_build", line: "ใช้ไม่ได้ในรุ่นทดสอบ ใช้ได้ในแอปจริงที่อยู่ในโฟลเดอร์แอปพลิเคชัน", on: false, disabled: true, openSettings: false },
      { state: "failed", line: "เปิดไม่สำเร็จ — กด “เปิดการตั้งค่า” แล้วอนุญาตมิรน", on: false, disabled: false, openSettings: true },
    ];
    for (const expected of rows) {
      state = expected.state;
      // The row reads the state again whenever the window regains focus.
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await expect.poll(() => row.getAttribute("data-state"), { message: state }).toBe(state);
      const line = row.locator(".autostart-status span");
      expect(await line.count(), state).toBe(expected.line ? 1 : 0);
      if (expected.line) {
        expect(await line.textContent(), state).toBe(expected.line);
      }
      expect([await toggle.isChecked(), await toggle.isDisabled()], state).toEqual([expected.on, expected.disabled]);
      expect(await row.getByRole("button", { name: "เปิดการตั้งค่า" }).count(), state).toBe(expected.openSettings ? 1 : 0);
    }
    await row.getByRole("button", { name: "เปิดการตั้งค่า" }).click();
    expect(native.callsOf("open_login_items_settings")).toHaveLength(1);

    // Turning it on answers "on": the switch follows, with the note about the system's notice.
    await toggle.click({ force: true });
    await expect.poll(() => row.getAttribute("data-state")).toBe("on");
    expect(native.callsOf("change_autostart_setting").map((call) => call.args)).toEqual([{ enabled: true }]);
    await expect.poll(() => page.locator(".toast").allTextContents()).toEqual(["Mac อาจแจ้งว่า “เพิ่มรายการเข้าสู่ระบบแล้ว” — เป็นเรื่องปกติ"]);
  });

  it("keeps the newest read's state when an older read on focus answers after it", async () => {
    let state = "off";
    let hold = false;
    let release: (answer: string) => void = () => undefined;
    const opened = await openSettings({
      commands: keyApp({}, {
        get_autostart_state: () => {
          if (!hold) return state;
          hold = false;
          return new Promise((resolve) => (release = resolve));
        },
      }),
    });
    const { page, native } = opened;
    const row = page.locator(".autostart-row");
    await expect.poll(() => row.getAttribute("data-state")).toBe("off");
    const reads = native.callsOf("get_autostart_state").length;

    // A read on focus whose answer is slow, then a newer one answered at once.
    hold = true;
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => native.callsOf("get_autostart_state").length).toBe(reads + 1);
    state = "on";
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => row.getAttribute("data-state")).toBe("on");

    release("failed");
    await afterRender(page);
    expect(await row.getAttribute("data-state")).toBe("on");
    expect(await row.getByRole("switch").isChecked()).toBe(true);
  });
});

describe("history on this Mac", () => {
  it("is on for a record without the setting, and Delete all disarms 4 s after its first click", async () => {
    const record = settingsRecord();
    delete record.history_enabled;
    const { page, native } = await openSettings({
      commands: readyApp({ get_app_settings: () => record, clear_history: () => null, get_autostart_state: () => "off" }),
    });
    await expect.poll(() => page.getByRole("switch", { name: "เก็บประวัติไว้ในเครื่องนี้ 7 วัน" }).isChecked()).toBe(true);
    expect(await page.getByRole("switch", { name: "ลบประวัติเมื่อครบ 24 ชั่วโมง" }).count()).toBe(1);

    const armed = "ลบประวัติทั้งหมดในเครื่องนี้ไหม ตัวเลขในสถิติยังอยู่ กดอีกครั้งเพื่อยืนยัน";
    const deleteAll = page.locator(".setting-row", { hasText: "เก็บประวัติไว้ในเครื่องนี้ 7 วัน" }).locator("[data-armed]");
    // The page's time stands still from here on but for the test's own steps.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await deleteAll.click();
    await expect.poll(() => deleteAll.getAttribute("data-armed")).toBe("true");
    expect(await deleteAll.textContent()).toBe(armed);
    await page.clock.runFor(3_999);
    expect(await deleteAll.getAttribute("data-armed")).toBe("true");
    await page.clock.runFor(1);
    await expect.poll(() => deleteAll.textContent()).toBe("ลบทั้งหมด");
    expect(native.callsOf("clear_history")).toHaveLength(0);

    await deleteAll.click();
    await deleteAll.click();
    await expect.poll(() => page.locator(".toast").allTextContents()).toEqual(["ลบประวัติแล้ว"]);
    expect(native.callsOf("clear_history")).toHaveLength(1);
    expect(await deleteAll.textContent()).toBe("ลบทั้งหมด");
  });
});

describe("the permissions panel", () => {
  it("offers the fix for each state and follows the report every 2 s", async () => {
    let report = { mic: "not_determined", accessibility: true, hotkey_ready: false };
    const opened = await openSettings({
      commands: keyApp({}, { get_permissions: () => report, retry_hotkey: () => null, "plugin:macos-permissions|request_microphone_permission": () => null }),
    });
    const { page, native } = opened;
    await page.clock.pauseAt(Date.now() + 60_000);
    const state = (name: string) => page.locator(`[data-permission=${name}] .permission-state`);
    await expect.poll(() => state("mic").textContent()).toBe("ยังไม่ได้เปิดอนุญาต");
    expect(await state("ax").textContent()).toBe("เปิดสิทธิ์แล้ว แต่ปุ่มพูดยังไม่ทำงานลองอีกครั้ง");
    expect(await page.locator(".permissions-footer").textContent()).toBe("มิรนไม่ขอ: อัดหน้า\u2060จอ · อ่านไฟล์ทั้งหมด · ควบคุมแอปอื่น · บันทึกหรือส่งสิ่งที่คุณพิมพ์");

    const reads = native.callsOf("get_permissions").length;
    await state("ax").getByRole("button", { name: "ลองอีกครั้ง" }).click();
    await expect.poll(() => native.callsOf("get_permissions").length).toBe(reads + 1);
    expect(native.callsOf("retry_hotkey")).toHaveLength(1);

    report = { mic: "granted", accessibility: true, hotkey_ready: true };
    await page.clock.runFor(2000);
    await expect.poll(() => state("ax").textContent()).toBe("เปิดแล้ว");
    expect(await state("mic").textContent()).toBe("เปิดแล้ว");
    expect(await page.locator("[data-permission=ax]").getAttribute("data-icon")).toBe("ok");
  });

  it("stops reading while its window is hidden and reads at once when it shows again", async () => {
    const { page, native } = await openSettings({ commands: keyApp({}, { get_permissions: () => ({ mic: "granted", accessibility: true, hotkey_ready: true }) }) });
    await page.clock.pauseAt(Date.now() + 60_000);
    await expect.poll(() => page.locator("[data-permission=ax] .permission-state").textContent()).toBe("เปิดแล้ว");
    // The browser's window stays on screen: the page is told what a hidden window tells it.
    const visibility = (state: "hidden" | "visible") =>
      page.evaluate((value) => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => value });
        document.dispatchEvent(new Event("visibilitychange"));
      }, state);
    await visibility("hidden");
    const hidden = native.callsOf("get_permissions").length;
    await page.clock.runFor(20_000);
    expect(native.callsOf("get_permissions")).toHaveLength(hidden);
    await visibility("visible");
    await expect.poll(() => native.callsOf("get_permissions").length).toBe(hidden + 1);
    await page.clock.runFor(2000);
    await expect.poll(() => native.callsOf("get_permissions").length).toBe(hidden + 2);
  });

  it("never lets an older report overwrite a newer one", async () => {
    const ready = { mic: "granted", accessibility: true, hotkey_ready: true };
    const stale = { mic: "not_determined", accessibility: true, hotkey_ready: false };
    let release: (report: unknown) => void = () => undefined;
    let held = false;
    const { page, native } = await openSettings({
      commands: keyApp({}, {
        get_permissions: () => {
          if (!held) {
            return ready;
          }
          held = false;
          return new Promise((resolve) => (release = resolve));
        },
      }),
    });
    await page.clock.pauseAt(Date.now() + 60_000);
    const mic = page.locator("[data-permission=mic] .permission-state");
    await expect.poll(() => mic.textContent()).toBe("เปิดแล้ว");

    // A read whose answer is slow, then a newer one answered at once.
    const reads = native.callsOf("get_permissions").length;
    held = true;
    await page.clock.runFor(2000);
    await expect.poll(() => native.callsOf("get_permissions").length).toBe(reads + 1);
    await page.clock.runFor(2000);
    await expect.poll(() => native.callsOf("get_permissions").length).toBe(reads + 2);

    release(stale);
    // The slow answer reached the page before this round trip did.
    await page.evaluate(() => undefined);
    expect(await mic.textContent()).toBe("เปิดแล้ว");
  });
});

describe("exporting local data", () => {
  it("refuses a bad preview, and explains changed, exists and cancelled saves", async () => {
    const good = { fingerprint: "ab".repeat(32), notes: 2, snippets: 1, dictionary: 5, history: 0, historyLimit: 100, includeHistory: false, historyHasMore: false };
    const previews = [{ ...good, fingerprint: "AB".repeat(32) }, good, good];
    const saves: (() => unknown)[] = [
      () => {
        throw new Rejection("changed");
      },
      () => {
        throw new Rejection("exists");
      },
      () => "cancelled",
      () => "saved",
    ];
    const opened = await openSettings({
      commands: keyApp({}, { preview_data_export: () => previews.shift(), save_data_export: () => saves.shift()!() }),
    });
    const { page, native } = opened;
    const panel = page.locator(".data-export");
    const alert = panel.getByRole("alert");
    const counts = panel.locator(".data-export-count");
    const preview = panel.getByRole("button", { name: "ดูตัวอย่างก่อนส่งออก" });
    const save = panel.getByRole("button", { name: "เลือกที่เก็บแล้วส่งออก…" });
    const readText = "อ่านข้อมูลบางส่วนในเครื่องไม่ได้ เลยไม่ได้ส่งออก — กด “ดูตัวอย่างก่อนส่งออก” อีกครั้ง ข้อมูลเดิมยังอยู่ครบ";

    // An upper-case fingerprint breaks the preview's rules.
    await preview.click();
    await expect.poll(() => alert.textContent()).toBe(readText);
    expect(await counts.count()).toBe(0);

    await preview.click();
    await expect.poll(() => counts.allTextContents()).toEqual(["โน้ต2", "คำลัด1", "คำของฉัน5", "รายการประวัติไม่รวม"]);
    expect(await alert.count()).toBe(0);

    // The data changed since the preview: the counts go and a new preview is asked for.
    await save.click();
    await expect.poll(() => alert.textContent()).toBe("ข้อมูลเปลี่ยนไปหลังดูตัวอย่าง ดูตัวอย่างใหม่เพื่อเช็กจำนวนล่าสุดก่อนส่งออก");
    expect(await counts.count()).toBe(0);

    // An existing file name keeps the preview, so the save can be tried again at once.
    await preview.click();
    await save.click();
    await expect.poll(() => alert.textContent()).toBe("มีไฟล์ชื่อนี้อยู่แล้ว ตั้งชื่อใหม่ได้เลย ไฟล์เดิมยังอยู่เหมือนเดิม");
    expect(await counts.count()).toBe(4);
    await save.click();
    await expect.poll(() => panel.getByRole("status").textContent()).toBe("ยกเลิกการส่งออกแล้ว ไม่ได้สร้างไฟล์");
    expect(await alert.count()).toBe(0);
    expect(await counts.count()).toBe(4);
    await save.click();
    await expect.poll(() => panel.getByRole("status").textContent()).toBe("บันทึกไฟล์ไว้ในที่ที่คุณเลือกแล้ว เก็บไว้ให้ดีนะ");

    const fingerprint = "ab".repeat(32);
    expect(native.callsOf("save_data_export").map((call) => call.args)).toEqual(
      Array.from({ length: 4 }, () => ({ includeHistory: false, expectedFingerprint: fingerprint })),
    );
    expect(native.callsOf("preview_data_export").map((call) => call.args)).toEqual(Array.from({ length: 3 }, () => ({ includeHistory: false })));
  });
});

describe("the Debug page", () => {
  it("sends every step of the hold slider, only multiples of 50", async () => {
    const opened = await openDebug({ commands: readyApp({ change_hold_threshold_ms_setting: () => null }, { hold_threshold_ms: 300 }) });
    const { page, native } = opened;
    const slider = page.getByRole("slider", { name: "เวลากดค้าง" });
    const box = (await slider.boundingBox())!;
    const at = (value: number) => box.x + ((value - 100) / 900) * box.width;
    await page.mouse.move(at(300), box.y + box.height / 2);
    await page.mouse.down();
    for (let x = at(300); x <= at(450); x += 3) {
      await page.mouse.move(x, box.y + box.height / 2);
    }
    await page.mouse.up();
    const sent = native.callsOf("change_hold_threshold_ms_setting").map((call) => call.args.ms as number);
    expect(sent.length).toBeGreaterThan(1);
    expect(sent.filter((ms) => ms % 50 !== 0)).toEqual([]);
    expect(sent.at(-1)).toBeGreaterThanOrEqual(400);
    await expect.poll(() => slider.locator("xpath=..").locator(".slider-value").textContent()).toBe(`${sent.at(-1)}ms`);
  });

  it("keeps the newest 1,000 of a burst of 1,500 log records", async () => {
    const opened = await openDebug({ commands: readyApp() });
    const { page } = opened;
    await expect.poll(() => listening(opened, "log://log")).toBe(1);
    await page.clock.pauseAt(DEFAULT_NOW + 61_000);
    expect(await page.locator(".live-logs-empty").textContent()).toBe("กำลังรอล็อก…");
    await page.evaluate(() => {
      const fake = (window as unknown as { __MIRN_FAKE__: { emit(e: string, p: unknown): void } }).__MIRN_FAKE__;
      for (let i = 0; i < 1500; i += 1) {
        fake.emit("log://log", { level: (i % 5) + 1, message: `record ${i}` });
      }
    });
    expect(await page.locator(".live-log-line").count()).toBe(0);
    await page.clock.runFor(250);
    const lines = page.locator(".live-log-line");
    await expect.poll(() => lines.count()).toBe(1000);
    expect(await lines.first().locator(".live-log-message").textContent()).toBe("record 500");
    expect(await lines.last().textContent()).toBe("09:01:01ERRORrecord 1499");
    expect(await page.locator(".live-logs-count").textContent()).toBe("1000 บรรทัด");
  });

  it("hides reliable paste and the keyboard diagnostic on Linux only", async () => {
    for (const [platform, shown] of [
      ["linux", 0],
      ["macos", 1],
    ] as const) {
      const { page } = await openDebug({ platform, commands: readyApp() });
      expect(await page.getByRole("switch", { name: "วางแบบชัวร์ (เบต้า)" }).count(), platform).toBe(shown);
      expect(await page.getByRole("button", { name: "ตรวจ 10 วินาที" }).count(), platform).toBe(shown);
      expect(await page.getByRole("slider", { name: "เวลากดค้าง" }).count(), platform).toBe(1);
    }
  }, 120_000);
});

describe("a dropdown near the bottom of the page", () => {
  it("opens upward inside the content area instead of under the footer", async () => {
    const { page } = await openSettings({ commands: readyApp() });
    await page.setViewportSize({ width: 680, height: 570 });
    const button = page.getByRole("button", { name: "ภาษา" });
    // The dropdown stands at the bottom edge of the scrolled content, as after scrolling down to it.
    await button.evaluate((element) => element.scrollIntoView({ block: "end" }));
    await button.click();
    const boxes = await page.evaluate(() => {
      const list = document.querySelector(".dropdown-list")!.getBoundingClientRect();
      const area = document.querySelector(".content")!.getBoundingClientRect();
      return { inside: list.top >= area.top && list.bottom <= area.bottom, side: document.querySelector(".dropdown-list")!.getAttribute("data-side") };
    });
    expect(boxes).toEqual({ inside: true, side: "top" });
    // With room below, the next opening goes down again.
    await button.click();
    await button.evaluate((element) => element.scrollIntoView({ block: "start" }));
    await button.click();
    expect(await page.locator(".dropdown-list").getAttribute("data-side")).toBe("bottom");
  });
});
