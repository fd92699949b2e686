// The main page's update flow against the real updater services: the updater calls go to
// updater_page_peer (the stand-in web service publishes a signed 4.1.0), everything else
// to the fake native side, which records the restart instead of doing it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness, type OpenedPage } from "../harness";
import { readyApp } from "../pages/fixtures";
import { NativePeer } from "./peer";

const harness = new PageHarness();
let peer: NativePeer;

beforeAll(async () => {
  peer = await NativePeer.start("MIRN_UPDATER_PEER");
  await harness.start();
}, 60_000);
afterAll(async () => {
  await harness.stop();
  peer?.stop();
});

const UPDATER = ["plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install", "plugin:resources|close"];

function forwardUpdater(): CommandTable {
  const table: CommandTable = {};
  for (const cmd of UPDATER) {
    table[cmd] = async (args, call) => {
      const answer = await peer.invoke(cmd, args, call.label);
      if ("reject" in answer) {
        throw new Rejection(answer.reject);
      }
      return answer.resolve;
    };
  }
  return table;
}

describe("the update flow with the real updater", () => {
  it("finds 4.1.0, downloads and installs it in the background, and restarts into it on Update now", async () => {
    const opened: OpenedPage = await harness.open(MAIN_PAGE, {
      commands: readyApp({
        ...forwardUpdater(),
        "plugin:process|restart": () => null,
        set_update_ready: () => null,
        set_update_downloaded: () => null,
        update_install_blocked: () => false,
        mark_update_restart: () => null,
      }),
    });
    peer.onChannel = (channel, frame) => void opened.callback(channel, frame);
    const { page, native } = opened;
    await page.getByRole("dialog", { name: "มิรน v4.1.0 มาแล้ว" }).getByRole("button", { name: "ไว้ทีหลัง" }).click();

    await expect.poll(() => native.callsOf("set_update_downloaded").map((call) => call.args), { timeout: 20_000 }).toEqual([{ downloaded: true }]);
    expect(readFileSync(join(peer.home, "Applications/mirn.app/Contents/Resources/version.txt"), "utf8")).toBe("4.1.0");
    expect(native.callsOf("set_update_ready").map((call) => call.args)).toEqual([{ version: "4.1.0", firstSighting: true }]);
    await expect.poll(() => page.locator(".update-banner span").first().textContent()).toBe(
      "ดาวน์โหลดไว้แล้ว — มิรนจะเปิดเวอร์ชันใหม่เองตอนคุณไม่อยู่ หรือกด “อัปเดตเลย”",
    );

    await page.locator(".update-banner").getByRole("button", { name: "อัปเดตเลย" }).click();
    await expect.poll(() => native.callsOf("plugin:process|restart")).toHaveLength(1);
    expect(native.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
    expect(native.callsOf("mark_update_restart")).toHaveLength(0);
  });
});
