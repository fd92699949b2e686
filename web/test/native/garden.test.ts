// The buddy garden against the real garden commands: get_pet_companion and
// pet_companion_action go to garden_page_peer, whose web client talks to the stand-in web
// service over TLS; everything else to the fake native side.
import { resolve } from "node:path";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import th from "../../src/shared/locales/th/translation.json" with { type: "json" };
import { OVERLAY_PAGE, PageHarness } from "../harness";
import { bundleScript } from "../pages/mascot/bundle";
import { readyApp } from "../pages/fixtures";
import { forwardTo, NativePeer } from "./peer";

const harness = new PageHarness();
let peer: NativePeer;
let entry: string;

beforeAll(async () => {
  peer = await NativePeer.start("MIRN_GARDEN_PEER");
  [entry] = await Promise.all([bundleScript(resolve(import.meta.dirname, "../pages/roam/panel-entry.tsx")), harness.start()]);
}, 60_000);
afterAll(async () => {
  await harness.stop();
  peer?.stop();
});

it("opens the garden from the service and changes the friend code through it", async () => {
  const opened = await harness.open(OVERLAY_PAGE, {
    label: "main",
    commands: readyApp({
      ...forwardTo(() => peer, ["get_pet_companion", "pet_companion_action"]),
      get_account: () => ({ me: { now: "2026-01-15T02:00:00Z", email: "ploy@example.com", min_version: "4.0.0" }, online: true }),
      get_pet_roam_status: () => ({ supported: false, roaming: false, off: "unsupported", no_room: null, hidden: null, mic_rule: true, hook_claude: "", hook_codex: "", hook_seen: false }),
      pet_extras_index: () => "{}",
    }),
  });
  const { page, native } = opened;
  await page.evaluate(entry);
  await page.evaluate(() => {
    void (window as unknown as { __mountRoam: (l: string) => Promise<void> }).__mountRoam("th");
  });
  await page.addStyleTag({ content: "#roam-host{position:fixed;inset:0;overflow:auto;background:#fff;pointer-events:auto;z-index:9}" });
  // The garden-off check has asked the service once the account is known.
  await vi.waitFor(() => expect(native.callsOf("get_pet_companion").length).toBe(1), { timeout: 20_000, interval: 20 });
  await page.getByRole("button", { name: th.pet.open }).click();

  const dialog = page.locator("dialog.garden-dialog");
  const code = dialog.getByRole("textbox", { name: th.pet.code });
  await dialog.getByText("2 นาที 5 วินาที").waitFor();
  expect(await code.inputValue()).toBe("OLDCODE12345");
  expect(await dialog.innerText()).toContain("7 ครั้ง");

  await dialog.getByRole("button", { name: th.pet.rotate }).click();
  await dialog.getByRole("alertdialog", { name: th.pet.confirm }).getByRole("button", { name: th.pet.confirm }).click();
  await dialog.getByText(th.pet.success.rotate_code).waitFor();
  expect(await code.inputValue()).toBe("NEWCODE67890");
  expect(native.callsOf("pet_companion_action").map((call) => call.args)).toEqual([{ action: "rotate_code", payload: {} }]);
  await dialog.getByRole("alertdialog").waitFor({ state: "detached" });
  await harness.finish();
});
