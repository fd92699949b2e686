import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness, type OpenedPage } from "../harness";
import { readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const DAY_MS = 86_400_000;
const FOUND = { rid: 1, version: "4.1.0", currentVersion: "4.0.0", date: null, body: "Faster start" };

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** The updater plugin and the native update commands, each answer scriptable by the test. */
function updater(overrides: CommandTable = {}): CommandTable {
  return readyApp({
    "plugin:updater|check": () => FOUND,
    "plugin:updater|download": () => 2,
    "plugin:updater|install": () => null,
    "plugin:updater|download_and_install": () => null,
    "plugin:resources|close": () => null,
    "plugin:process|restart": () => null,
    set_update_ready: () => null,
    set_update_downloaded: () => null,
    update_install_blocked: () => false,
    mark_update_restart: () => null,
    ...overrides,
  });
}

const prompt = (opened: OpenedPage) => opened.page.getByRole("dialog", { name: "มิรน v4.1.0 มาแล้ว" });
const footer = (opened: OpenedPage) => opened.page.locator("footer .update-status");
const calls = (opened: OpenedPage, cmd: string) => opened.native.callsOf(cmd).map((call) => call.args);

describe("the update flow", () => {
  it("asks once per version a day on automatic checks, downloads in the background and restarts when the user is away", async () => {
    const opened = await harness.open(MAIN_PAGE, { commands: updater() });
    await prompt(opened).waitFor();
    expect(calls(opened, "show_main_window_command")).toHaveLength(1);
    await opened.page.getByRole("button", { name: "ไว้ทีหลัง" }).click();
    await expect.poll(() => opened.page.locator(".update-banner span").first().textContent()).toBe(
      "ดาวน์โหลดไว้แล้ว — มิรนจะเปิดเวอร์ชันใหม่เองตอนคุณไม่อยู่ หรือกด “อัปเดตเลย”",
    );
    expect(calls(opened, "set_update_downloaded")).toEqual([{ downloaded: true }]);

    // The second automatic check within the day finds the same version: no prompt, no download.
    await opened.emit("check-for-updates-periodic");
    await expect.poll(() => calls(opened, "set_update_ready")).toHaveLength(2);
    await expect.poll(() => footer(opened).textContent()).toBe("มีอัปเดตใหม่");
    expect(await prompt(opened).count()).toBe(0);
    expect(calls(opened, "set_update_ready")).toEqual([
      { version: "4.1.0", firstSighting: true },
      { version: "4.1.0", firstSighting: false },
    ]);
    expect(calls(opened, "plugin:updater|download")).toHaveLength(1);

    // A day after the prompt the next automatic check asks again.
    await opened.page.clock.fastForward(DAY_MS);
    await opened.emit("check-for-updates-periodic");
    await prompt(opened).waitFor();
    expect(calls(opened, "show_main_window_command")).toHaveLength(2);
    await opened.page.getByRole("button", { name: "ไว้ทีหลัง" }).click();

    await opened.emit("restart-into-update");
    await expect.poll(() => calls(opened, "plugin:process|restart")).toHaveLength(1);
    expect(opened.native.calls.map((call) => call.cmd).filter((cmd) => cmd === "mark_update_restart" || cmd === "plugin:process|restart")).toEqual([
      "mark_update_restart",
      "plugin:process|restart",
    ]);
  });

  it("restarts into the update once the background install ends when the user pressed Update now during the download", async () => {
    const download = deferred();
    const opened = await harness.open(MAIN_PAGE, {
      commands: updater({
        "plugin:updater|download": async () => {
          await download.promise;
          return 2;
        },
      }),
    });
    await prompt(opened).getByRole("button", { name: "อัปเดตเลย" }).click();
    expect(await prompt(opened).count()).toBe(0);
    await expect.poll(() => calls(opened, "plugin:updater|download")).toHaveLength(1);
    expect(calls(opened, "plugin:process|restart")).toHaveLength(0);

    download.resolve();
    await expect.poll(() => calls(opened, "plugin:process|restart")).toHaveLength(1);
    expect(calls(opened, "plugin:updater|install")).toEqual([{ rid: 1, updateRid: 2 }]);
    expect(calls(opened, "mark_update_restart")).toHaveLength(0);
    expect(calls(opened, "plugin:updater|download_and_install")).toHaveLength(0);
  });

  it("drops a check's late answer once updates were switched off, and a fresh check runs when they are on again", async () => {
    const answer = deferred();
    let enabled = true;
    let checks = 0;
    const opened = await harness.open(MAIN_PAGE, {
      commands: updater({
        get_app_settings: () => settingsRecord({ update_checks_enabled: enabled }),
        "plugin:updater|check": async () => {
          checks += 1;
          if (checks > 1) return null;
          await answer.promise;
          return FOUND;
        },
      }),
    });
    const switchTo = async (on: boolean) => {
      enabled = on;
      await opened.emit("settings-changed", { setting: "update_checks_enabled", value: on });
    };
    await expect.poll(() => footer(opened).textContent()).toBe("กำลังตรวจหาอัปเดต…");
    await switchTo(false);
    await expect.poll(() => footer(opened).textContent()).toBe("ปิดการตรวจหาอัปเดตอยู่");
    answer.resolve();

    await switchTo(true);
    await expect.poll(() => checks).toBe(2);
    await expect.poll(() => footer(opened).textContent()).toBe("ตรวจหาอัปเดต");
    expect(calls(opened, "set_update_ready")).toEqual([
      { version: null, firstSighting: false },
      { version: null, firstSighting: false },
    ]);
    expect(await prompt(opened).count()).toBe(0);
    expect(await opened.page.locator(".update-banner").count()).toBe(0);
    expect(calls(opened, "update_install_blocked")).toHaveLength(0);
    expect(calls(opened, "plugin:updater|download")).toHaveLength(0);
  });

  it("drops a background download when updates are switched off before or during it", async () => {
    const blockedAnswer = deferred();
    const firstDownload = deferred();
    let enabled = true;
    let downloads = 0;
    let checks = 0;
    const opened = await harness.open(MAIN_PAGE, {
      commands: updater({
        get_app_settings: () => settingsRecord({ update_checks_enabled: enabled }),
        // Each check hands out an update of its own, so a download names the check it came from.
        "plugin:updater|check": () => ({ ...FOUND, rid: ++checks }),
        update_install_blocked: async () => {
          await blockedAnswer.promise;
          return false;
        },
        "plugin:updater|download": async () => {
          downloads += 1;
          if (downloads === 1) await firstDownload.promise;
          return 2;
        },
      }),
    });
    const switchTo = async (on: boolean) => {
      enabled = on;
      await opened.emit("settings-changed", { setting: "update_checks_enabled", value: on });
    };
    await prompt(opened).getByRole("button", { name: "ไว้ทีหลัง" }).click();

    // Switched off while the download asks whether it may install: it never starts.
    await expect.poll(() => calls(opened, "update_install_blocked")).toHaveLength(1);
    await switchTo(false);
    await expect.poll(() => footer(opened).textContent()).toBe("ปิดการตรวจหาอัปเดตอยู่");
    blockedAnswer.resolve();

    // On again: a fresh check, whose download is switched off while it runs.
    await switchTo(true);
    await expect.poll(() => downloads).toBe(1);
    expect(calls(opened, "plugin:updater|check")).toHaveLength(2);
    await switchTo(false);
    await expect.poll(() => footer(opened).textContent()).toBe("ปิดการตรวจหาอัปเดตอยู่");
    firstDownload.resolve();

    await switchTo(true);
    await expect.poll(() => calls(opened, "set_update_downloaded")).toEqual([{ downloaded: false }, { downloaded: false }, { downloaded: true }]);
    expect(calls(opened, "plugin:updater|download").map((args) => args.rid)).toEqual([2, 3]);
    expect(calls(opened, "plugin:updater|install").map((args) => args.rid)).toEqual([3]);
    expect(checks).toBe(3);
  });

  it("tells the user a check found nothing for three seconds", async () => {
    const opened = await harness.open(MAIN_PAGE, { commands: updater({ "plugin:updater|check": () => null }) });
    await expect.poll(() => footer(opened).textContent()).toBe("ตรวจหาอัปเดต");
    await footer(opened).click();
    await expect.poll(() => footer(opened).textContent()).toBe("เป็นเวอร์ชันล่าสุดแล้ว");
    expect(calls(opened, "set_update_ready")).toEqual([
      { version: null, firstSighting: false },
      { version: null, firstSighting: false },
    ]);
    await opened.page.clock.runFor(3_000);
    await expect.poll(() => footer(opened).textContent()).toBe("ตรวจหาอัปเดต");
    expect(await prompt(opened).count()).toBe(0);
    expect(await opened.page.locator(".update-banner").count()).toBe(0);
  });

  it("reports a package with a bad signature as a failed update and restarts into nothing", async () => {
    const refused = "key_mismatch: the signature does not match the update key";
    const opened = await harness.open(MAIN_PAGE, {
      commands: updater({
        "plugin:updater|download": () => {
          throw new Rejection(refused);
        },
        "plugin:updater|download_and_install": () => {
          throw new Rejection(refused);
        },
      }),
    });
    // The background download failed quietly: the update is still offered.
    await prompt(opened).waitFor();
    await expect.poll(() => opened.page.locator(".update-banner span").first().textContent()).toBe(
      "อัปเดตเลย: ใช้เวลาไม่ถึงนาที แล้วมิรนจะเปิดตัวเองใหม่",
    );
    await prompt(opened).getByRole("button", { name: "อัปเดตเลย" }).click();
    await expect.poll(() => opened.page.locator(".toast[data-kind=error] .toast-title").textContent()).toBe("อัปเดตไม่สำเร็จ");
    expect(await opened.page.locator(".toast-description").textContent()).toBe(refused);
    expect(calls(opened, "plugin:process|restart")).toHaveLength(0);
    expect(calls(opened, "set_update_downloaded")).toEqual([]);
    await expect.poll(() => footer(opened).textContent()).toBe("มีอัปเดตใหม่");
  });

  it("shows Preparing while a download without a length runs, then restarts", async () => {
    const finished = deferred();
    // The channel's frames go to the page the handler answers, opened just below.
    const opened: OpenedPage = await harness.open(MAIN_PAGE, {
      commands: updater({
        "plugin:updater|download": () => {
          throw new Rejection("network: connection reset");
        },
        "plugin:updater|download_and_install": async (args) => {
          const channel = (args.onEvent as { __channel: number }).__channel;
          await opened.callback(channel, { index: 0, message: { event: "Started", data: {} } });
          await opened.callback(channel, { index: 1, message: { event: "Progress", data: { chunkLength: 4096 } } });
          await finished.promise;
          await opened.callback(channel, { index: 2, message: { event: "Finished" } });
          await opened.callback(channel, { index: 3, end: true });
          return null;
        },
      }),
    });
    await prompt(opened).getByRole("button", { name: "อัปเดตเลย" }).click();
    await expect.poll(() => calls(opened, "plugin:updater|download_and_install")).toHaveLength(1);
    await expect.poll(() => footer(opened).textContent()).toBe("กำลังเตรียม…");
    expect(await opened.page.locator(".update-banner span").first().textContent()).toBe("กำลังติดตั้ง…");
    finished.resolve();
    await expect.poll(() => calls(opened, "plugin:process|restart")).toHaveLength(1);
  });
});
