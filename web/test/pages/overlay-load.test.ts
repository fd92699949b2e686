// The production overlay loading late: a capsule show, its words and the pet's frame that
// the native side sent before the page listened come up from the state read; what reaches
// the page while the read is answered is already in the answer; what follows applies.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { OverlayState, PetRoamRender } from "../../src/shared/ipc/types";
import { DEFAULT_NOW, OVERLAY_PAGE, PageHarness, type OpenedPage } from "../harness";
import type { CommandTable } from "../fake-native";
import { settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start(), 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const FRAME: PetRoamRender = {
  visible: true, pose: "sit", seq: 1, flip: false, flag: null, calm: false, heart: false, cell: 3, hop: 3, size: 17,
  edge: "bottom", corner: { right: true, top: false }, character: "", style: "", aura: 0, bubble: null, shuffle: false,
  step_ms: 167,
};

const STREAMING: OverlayState["events"] = [
  ["overlay-lock", true],
  ["show-overlay", "streaming"],
  ["recording-ready", null],
  ["stream-text-event", { committed: "สวัสดีครับ", tentative: "ทุกคน" }],
];

async function openLate(state: () => Promise<OverlayState> | OverlayState, extra: CommandTable = {}): Promise<OpenedPage> {
  const opened = await harness.open(OVERLAY_PAGE, {
    commands: {
      get_app_settings: () => settingsRecord({ overlay_mascot: "cat", buddy_progress: { seen: {}, fresh: [], days: 0 } }),
      get_overlay_state: () => state(),
      cancel_operation: () => null,
      pet_roam_bubble: () => null,
      pet_summon_rendered: () => null,
      ...extra,
    },
  });
  await opened.page.clock.pauseAt(DEFAULT_NOW + 60_000);
  return opened;
}

const card = (opened: OpenedPage) => opened.page.locator('.capsule-card[data-mode="streaming"]');

describe("the overlay loading late", () => {
  it("draws the show under way and follows it from there", async () => {
    const opened = await openLate(() => ({ events: STREAMING }));
    const { page } = opened;
    await page.locator(".capsule:not([aria-busy])").waitFor();
    await card(opened).waitFor();
    expect(await page.locator(".capsule-text").textContent()).toBe("สวัสดีครับ ทุกคน");
    expect(await page.locator(".capsule-lock").count()).toBe(1);
    // Ready: the buddy woke, and the timer counts.
    await page.clock.runFor(2_000);
    await expect.poll(() => page.locator(".capsule-card .msprite").getAttribute("class")).toContain("p-talk");

    await opened.emit("stream-text-event", { committed: "สวัสดีครับ ทุกคน", tentative: "ค่ะ" });
    await expect.poll(() => page.locator(".capsule-text").textContent()).toBe("สวัสดีครับ ทุกคน ค่ะ");
    await opened.emit("overlay-done", "สวัสดีครับ ทุกคน");
    await page.locator('[data-base="done"]').waitFor();
    await opened.emit("hide-overlay");
    await expect.poll(() => page.locator(".capsule").getAttribute("data-mode")).toBe("hidden");
  });

  it("drops what arrives before the answer, which holds it, and applies what follows once", async () => {
    let answer!: (state: OverlayState) => void;
    const pending = new Promise<OverlayState>((resolve) => (answer = resolve));
    const opened = await openLate(() => pending);
    const { page, native } = opened;
    await expect.poll(() => native.callsOf("get_overlay_state").length).toBe(1);
    // Sent while the read was answered: the answer below already holds the show.
    await opened.emit("show-overlay", "streaming");
    await opened.emit("stream-text-event", { committed: "ไม่ควรเห็น", tentative: "" });
    expect(await page.locator(".capsule").getAttribute("aria-busy")).toBe("true");
    const reads = () => native.callsOf("get_app_settings").length;
    const before = reads();
    answer({ events: [["show-overlay", "streaming"], ["stream-text-event", { committed: "หนึ่ง", tentative: "สอง" }]] });
    await page.locator(".capsule:not([aria-busy])").waitFor();
    await expect.poll(() => page.locator(".capsule-text").textContent()).toBe("หนึ่ง สอง");
    const caughtUp = reads() - before;
    await opened.emit("stream-text-event", { committed: "หนึ่ง สอง", tentative: "สาม" });
    await expect.poll(() => page.locator(".capsule-text").textContent()).toBe("หนึ่ง สอง สาม");
    // One show, not two: catching up read the settings as often as one more show does.
    const oneShow = reads();
    await opened.emit("show-overlay", "transcribing");
    await page.locator('.capsule-card[data-mode="transcribing"]').waitFor();
    expect(caughtUp).toBeGreaterThan(0);
    expect(reads() - oneShow).toBe(caughtUp);
  });

  it("draws the pet from the frame sent before it loaded; a failed read still follows the events", async () => {
    const opened = await openLate(() => ({ events: [["pet-roam-render", FRAME]] }));
    await opened.page.locator(".pet-stage").waitFor();
    expect(await opened.page.locator(".capsule").getAttribute("data-mode")).toBe("hidden");

    // A native side that cannot answer leaves the page following the events.
    const bare = await openLate(() => Promise.reject("not_implemented"));
    await bare.page.locator(".capsule:not([aria-busy])").waitFor();
    await bare.emit("show-overlay", "recording");
    await bare.page.locator('.capsule-card[data-mode="recording"]').waitFor();
  });
});
