// The capsule in the production overlay, in Thai, driven by the events a dictation sends.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { PetRoamRender } from "../../src/shared/ipc/types";
import { DEFAULT_LOOK, spriteModel } from "../../src/shared/mascot/look";
import { ALL_MOVES, belongsToScene } from "../../src/shared/mascot/moves/catalogue";
import { mouthPaths } from "../../src/shared/mascot/paths";
import { DEFAULT_NOW, OVERLAY_PAGE, PageHarness, type OpenedPage, type OpenOptions } from "../harness";
import type { CommandTable } from "../fake-native";
import { settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start(), 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const SETTINGS = settingsRecord({ overlay_mascot: "cat", buddy_progress: { seen: {}, fresh: [], days: 0 } });

/** The settings of a capsule in one look and language. */
const lookIn = (mascot: string, language: string) =>
  settingsRecord({ overlay_mascot: mascot, app_language: language, buddy_progress: { seen: {}, fresh: [], days: 0 } });

async function openCapsule(commands: CommandTable = {}, options: OpenOptions & { settings?: unknown } = {}): Promise<OpenedPage> {
  const { settings = SETTINGS, ...open } = options;
  const opened = await harness.open(OVERLAY_PAGE, {
    ...open,
    commands: {
      get_app_settings: () => settings,
      cancel_operation: () => null,
      pet_roam_bubble: () => null,
      copy_capsule_text: () => true,
      pet_roam_click: () => null,
      pet_summon_rendered: () => null,
      ...commands,
    },
  });
  await opened.page.clock.pauseAt(DEFAULT_NOW + 60_000);
  // The page follows events once it has caught up with what was sent before it loaded.
  await opened.page.locator(".capsule:not([aria-busy])").waitFor();
  return opened;
}

async function show(opened: OpenedPage, mode: string): Promise<void> {
  await opened.emit("show-overlay", mode);
  await opened.page.locator(`.capsule-card[data-mode="${mode}"]`).waitFor();
}

// The bars while the microphone starts: a bar's height in whole px is the row's 18 px less
// how far each rounded end stands in.
const armingBars = (opened: OpenedPage) =>
  opened.page.locator(".capsule-bars > i").evaluateAll((items) =>
    items.map((bar) => {
      const [top, bottom] = Array.from(bar.children, (half) => new DOMMatrix(getComputedStyle(half.firstElementChild!).transform).m42);
      return `${Math.round(18 - top + bottom)}px`;
    }),
  );

// The listening bars once the next frame drew them: each bar's height in whole px is the
// canvas's painted rows through its middle, at the capsule's zoom.
async function bars(opened: OpenedPage): Promise<string[]> {
  await opened.page.clock.runFor(50);
  return opened.page.locator(".capsule-bar-canvas").evaluate((canvas: HTMLCanvasElement) => {
    const device = canvas.width / 60;
    const { data } = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height);
    return Array.from({ length: 9 }, (_, i) => {
      const x = Math.floor((i * 7 + 2) * device);
      let rows = 0;
      for (let y = 0; y < canvas.height; y++) if (data[(y * canvas.width + x) * 4 + 3] > 127) rows += 1;
      return `${Math.round(rows / device)}px`;
    });
  });
}

// The colour of the listening bars' paint, at the first bar's middle.
async function barColour(opened: OpenedPage): Promise<string> {
  await opened.page.clock.runFor(50);
  return opened.page.locator(".capsule-bar-canvas").evaluate((canvas: HTMLCanvasElement) => {
    const device = canvas.width / 60;
    const [r, g, b] = canvas.getContext("2d")!.getImageData(Math.floor(2 * device), Math.floor(canvas.height / 2), 1, 1).data;
    return `rgb(${r}, ${g}, ${b})`;
  });
}

describe("the capsule", () => {
  it.each([
    // The theme's own accent (the cat's light orange), a chosen accent colour (mint's light
    // shade) over the theme's, and the app's accent with no buddy, which keeps the gap after the bars.
    { mascot: "cat", accent: "", colour: "rgb(199, 90, 14)", padding: "0px" },
    { mascot: "ghost", accent: "mint", colour: "rgb(19, 121, 90)", padding: "0px" },
    { mascot: "classic", accent: "mint", colour: "rgb(250, 162, 202)", padding: "8px" },
  ])("draws the $mascot capsule's bars and pips in its accent", async ({ mascot, accent, colour, padding }) => {
    const look = { body: "", accent, accessories: [], name: "", pixels: [], face: [2, 4] };
    const settings = settingsRecord({ overlay_mascot: mascot, mascot_style: look, buddy_progress: { seen: {}, fresh: [], days: 0 } });
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    await page.locator(".capsule-bars:not(.arming)").waitFor();
    const row = page.locator(".capsule-bars");
    expect(await row.evaluate((el) => getComputedStyle(el).paddingRight)).toBe(padding);
    expect(await barColour(opened)).toBe(colour);
    if (mascot === "classic") return;
    await opened.emit("stream-text-event", { committed: "สวัสดีครับ", tentative: "" });
    const lit = page.locator(".capsule-card .mpips .pip.on").first();
    await lit.waitFor();
    expect(await lit.evaluate((el) => getComputedStyle(el).fill)).toBe(colour);
  });

  it("recolours the listening bars when the theme changes while they listen", async () => {
    const opened = await openCapsule();
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    await opened.page.locator(".capsule-bars:not(.arming)").waitFor();
    expect(await barColour(opened)).toBe("rgb(199, 90, 14)");
    // The cat's dark accent, #ffa24d.
    await opened.emit("theme-changed", "dark");
    await expect.poll(() => barColour(opened)).toBe("rgb(255, 162, 77)");
  });

  it("pulses the muted bars from the outer ones in while the microphone starts", async () => {
    const opened = await openCapsule({}, { reducedMotion: "no-preference" });
    await show(opened, "streaming");
    const pulses = await opened.page.locator(".capsule-bars.arming > i").evaluateAll((bars) =>
      bars.map((bar) => {
        const [pulse] = bar.getAnimations() as CSSAnimation[];
        const frames = (pulse.effect as KeyframeEffect).getKeyframes().map(({ offset, transform, opacity }) => ({ offset, transform, opacity }));
        const timing = pulse.effect!.getTiming();
        const colour = getComputedStyle(bar.firstElementChild!.firstElementChild!).backgroundColor;
        return { frames, duration: timing.duration, delay: timing.delay, colour };
      }),
    );
    expect(pulses.map((p) => p.delay)).toEqual([0, 75, 150, 225, 300, 225, 150, 75, 0]);
    for (const pulse of pulses) {
      expect(pulse.duration).toBe(900);
      // The muted grey #6e6e6e at 35 %.
      expect(pulse.colour).toBe("color(srgb 0.431373 0.431373 0.431373 / 0.35)");
      expect(pulse.frames).toEqual([
        { offset: 0, transform: "scaleY(0.55)", opacity: "0.25" },
        { offset: 0.5, transform: "scaleY(1.5)", opacity: "0.7" },
        { offset: 1, transform: "scaleY(0.55)", opacity: "0.25" },
      ]);
    }
    await opened.emit("recording-ready");
    await opened.page.locator(".capsule-bars:not(.arming)").waitFor();
    expect(await opened.page.locator(".capsule-bars > i").evaluateAll((bars) => bars.flatMap((bar) => bar.getAnimations()).length)).toBe(0);
  });

  it("follows a scripted dictation from the sleeping buddy to the pasted card", async () => {
    const opened = await openCapsule();
    const { page, native } = opened;
    await show(opened, "streaming");
    const sprite = page.locator(".capsule-card .msprite");
    expect(await sprite.getAttribute("class")).toContain("t-cat p-sleep");
    expect(await armingBars(opened)).toEqual(Array(9).fill("6px"));

    await opened.emit("recording-ready");
    await page.locator(".msprite.p-wake").waitFor();
    expect(await page.locator(".capsule-card").getAttribute("data-flash")).toBe("ready-flash");
    await page.clock.runFor(420);
    await page.locator(".msprite.p-talk").waitFor();
    await page.clock.runFor(200);
    await expect.poll(() => page.locator(".capsule-card").getAttribute("data-flash")).toBeNull();

    // From rest a steady level of 1.0 smooths to 0.3, 0.51, 0.657 (14.2 px); beside the cat
    // the bars keep to whole cells of 3 px. A short payload counts its missing bands as 0.
    for (let i = 0; i < 3; i++) await opened.emit("mic-level", Array(16).fill(1));
    await expect.poll(() => bars(opened)).toEqual(Array(9).fill("15px"));
    await opened.emit("mic-level", [0, 1]);
    await expect.poll(async () => (await bars(opened)).slice(0, 3)).toEqual(["12px", "15px", "12px"]);
    // The buddy talks with the voice: at 0.76 its mouth is wide and it stands two cells up;
    // once the voice has faded below 0.08 the mouth closes and it stands on the ground.
    const talking = () =>
      sprite.evaluate((el: HTMLElement) => ({
        mouth: Array.from(el.querySelectorAll(".mo path"), (path) => path.getAttribute("d")),
        cells: Math.round(new DOMMatrix(el.querySelector<HTMLElement>(".mhop")!.style.transform || "none").m42 / -parseFloat(el.style.getPropertyValue("--cell"))) + 0,
      }));
    const eyes = spriteModel("cat", DEFAULT_LOOK).anchors.eyes;
    expect(await talking()).toEqual({ mouth: mouthPaths("wide", eyes).map(([, d]) => d), cells: 2 });
    for (let i = 0; i < 8; i++) await opened.emit("mic-level", Array(16).fill(0));
    expect(await talking()).toEqual({ mouth: mouthPaths("closed", eyes).map(([, d]) => d), cells: 0 });
    // Waking again right after a loud voice, it stands still with its mouth shut.
    for (let i = 0; i < 4; i++) await opened.emit("mic-level", Array(16).fill(1));
    expect(await talking()).toEqual({ mouth: mouthPaths("wide", eyes).map(([, d]) => d), cells: 2 });
    await opened.emit("recording-ready");
    await page.locator(".msprite.p-wake").waitFor();
    expect(await talking()).toEqual({ mouth: mouthPaths("closed", eyes).map(([, d]) => d), cells: 0 });

    await opened.emit("stream-text-event", { committed: "สวัสดีครับ", tentative: "ทุกคน" });
    await page.locator(".capsule-text").waitFor();
    expect(await page.locator(".capsule-text").textContent()).toBe("สวัสดีครับ ทุกคน");
    expect(await page.locator(".capsule-card").getAttribute("data-state")).toBe("open");
    // The system asks for reduced motion: the caret stands shown.
    expect(await page.locator(".capsule-caret").evaluate((caret) => [caret.getAnimations().length, getComputedStyle(caret).opacity])).toEqual([0, "1"]);
    await page.clock.runFor(75_000);
    await expect.poll(() => page.locator(".capsule-timer").textContent()).toBe("1:15");

    await opened.emit("recording-limit-event", { remaining_s: 30 });
    await page.locator(".capsule-hint").waitFor();
    expect(await page.locator(".capsule-hint").textContent()).toBe("อีก 30 วิ จะหยุดอัด");
    expect(await sprite.getAttribute("class")).toContain("p-talk");
    expect(await page.locator(".capsule-card .mfx").getAttribute("class")).toBe("mfx fx-sweat");

    await opened.emit("overlay-lock", true);
    await page.locator(".capsule-lock").waitFor();
    expect(await page.locator(".capsule-lock").textContent()).toContain("🔒 คลิก ■");
    await page.locator(".capsule-stop").click();
    await page.locator(`.capsule-btn[aria-label="cancel"]`).click();

    await opened.emit("stream-phase-event", { phase: "working", kind: "polishing" });
    await page.locator('[data-base="working"]').waitFor();
    expect(await page.locator('[data-base="working"] .capsule-label').textContent()).toBe("กำลังเกลา…");
    expect(await page.locator(".capsule-card .msprite").getAttribute("class")).toContain("p-think");

    await opened.emit("overlay-done", "สวัสดีครับ ทุกคน");
    await page.locator('[data-base="done"]').waitFor();
    expect(await page.locator('[data-base="done"] .capsule-label').textContent()).toMatch(/^🐟 วางแล้ว! \+\d+ คำ$/);
    expect(await page.locator(".capsule-card .msprite").getAttribute("class")).toContain("p-yay");

    await opened.emit("hide-overlay");
    await page.clock.runFor(300);
    await page.locator(".capsule-card").waitFor({ state: "detached" });
    await expect.poll(() => native.callsOf("pet_roam_bubble").map((c) => c.args.action)).toEqual(["stop_dictation"]);
    expect(native.callsOf("cancel_operation")).toHaveLength(1);
    // The cheer of the pasted card is a move the user has now seen.
    expect(native.callsOf("record_buddy_moves").map((c) => c.args.buddy)).toEqual(["cat"]);
  });

  it("lets the buddy play a listening move while the user speaks, and records it at hide", async () => {
    const opened = await openCapsule();
    const { page, native } = opened;
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    await page.clock.runFor(600);
    const acting = page.locator(".capsule-card .msprite.acting");
    // With reduced motion the first move comes after at least 8 s of listening.
    for (let i = 0; i < 40 && (await acting.count()) === 0; i++) {
      await opened.emit("mic-level", Array(16).fill(0.5));
      await page.clock.runFor(300);
    }
    expect(await acting.count()).toBe(1);
    // The sprite names the move it plays by its number in the catalogue.
    const number = Number(/\bka(\d+)\b/.exec((await acting.getAttribute("class")) ?? "")?.[1]);
    const move = ALL_MOVES[number];
    expect(belongsToScene(move, "listen"), move.id).toBe(true);

    await opened.emit("hide-overlay");
    await expect.poll(() => native.callsOf("record_buddy_moves").map((c) => c.args)).toEqual([{ buddy: "cat", ids: [move.id] }]);
  });

  it("reads the buddy's face and the notice kind from the Thai notice", async () => {
    const opened = await openCapsule();
    const { page } = opened;
    for (const [text, pose] of [
      ["คัดลอกไว้แล้ว — ช่องนี้เป็นช่องรหัสผ่าน จึงไม่วางให้", "secure"],
      ["ถอดไม่สำเร็จ — เก็บเสียงไว้แล้ว จะลองใหม่ให้", "oops"],
      ["ไม่มีเน็ต เก็บเสียงไว้แล้ว จะส่งให้เมื่อออนไลน์", "sleepy"],
    ] as const) {
      await opened.emit("overlay-notice", text);
      await show(opened, "notice");
      await page.locator(".capsule-notice-text", { hasText: text }).waitFor();
      expect(await page.locator(".capsule-card .msprite").getAttribute("class"), text).toContain(`p-${pose}`);
      await opened.emit("hide-overlay");
      await page.clock.runFor(300);
      await page.locator(".capsule-card").waitFor({ state: "detached" });
    }
  });

  it("copies through the capsule once, then says it is copied", async () => {
    const opened = await openCapsule();
    const { page, native } = opened;
    await opened.emit("overlay-notice", "คัดลอกไว้แล้ว — คุณสลับแอป กด ⌘V");
    await opened.emit("overlay-copy", ["สวัสดีครับ", true]);
    await show(opened, "copy");
    expect(await page.locator(".capsule-preview").textContent()).toBe("“สวัสดีครับ”");
    await page.locator(".capsule-copyline .capsule-copy").click();
    await page.locator(".capsule-copied").waitFor();
    expect(await page.locator(".capsule-copied").textContent()).toBe("คัดลอกแล้ว ✓");
    expect(native.callsOf("copy_capsule_text")).toHaveLength(1);
  });

  it("stays hidden when the hide comes during a show's awaits, and the pet answers a later probe", async () => {
    let release: () => void = () => undefined;
    let slow = false;
    const opened = await openCapsule({
      get_app_settings: () => (slow ? new Promise((done) => (release = () => done(SETTINGS))) : SETTINGS),
    });
    const { page, native } = opened;
    slow = true;
    await opened.emit("show-overlay", "recording");
    await expect.poll(() => native.callsOf("get_app_settings").length).toBeGreaterThan(1);
    await opened.emit("hide-overlay");
    slow = false;
    release();
    await page.clock.runFor(100);
    expect(await page.locator(".capsule-card").count()).toBe(0);

    const frame: PetRoamRender = {
      visible: true, pose: "sit", seq: 1, flip: false, flag: null, calm: true, heart: false, cell: 3, hop: 3, size: 17,
      edge: "bottom", corner: { right: true, top: false }, character: "", style: "", aura: 0, bubble: null, shuffle: false, step_ms: 0,
    };
    await opened.emit("pet-roam-render", frame);
    await page.locator(".pet-stage").waitFor();
    await opened.emit("pet-summon-probe", 3);
    await page.clock.runFor(100);
    await expect.poll(() => native.callsOf("pet_summon_rendered").map((c) => c.args.generation)).toEqual([3]);
    expect(await page.locator(".capsule-card").count()).toBe(0);
  });

  it("shows its texts in English too", async () => {
    const opened = await openCapsule({ get_app_settings: () => ({ ...SETTINGS, app_language: "en" }) });
    const { page } = opened;
    await opened.emit("overlay-done", "one two three");
    await show(opened, "transcribing");
    await opened.emit("overlay-done", "one");
    await page.locator('[data-base="done"]').waitFor();
    // Without a name the cat's done emoji leads the text.
    expect(await page.locator('[data-base="done"] .capsule-label').textContent()).toBe("🐟 Pasted! +1 word");
    await opened.emit("overlay-done", "");
    await expect.poll(() => page.locator('[data-base="done"] .capsule-label').textContent()).toBe("🐟 Pasted!");
  });

  it.each([
    { name: "a notice after a notice", mode: "notice", notice: "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด" },
    { name: "a second working show", mode: "transcribing", notice: "" },
  ])("lets the buddy move again after $name", async ({ mode, notice }) => {
    let position = "bottom";
    const opened = await openCapsule({ get_app_settings: () => ({ ...SETTINGS, overlay_position: position }) });
    const { page } = opened;
    const acting = page.locator(".capsule-card .msprite.acting");
    await opened.emit("overlay-notice", notice);
    const moving: number[] = [];
    for (const at of ["bottom", "top"]) {
      // The second show reads another position: once it shows, the show has ended.
      position = at;
      await opened.emit("show-overlay", mode);
      await page.locator(`.capsule-stage[data-position="${at}"] .capsule-card[data-mode="${mode}"]`).waitFor();
      await page.clock.runFor(700);
      moving.push(await acting.count());
    }
    expect(moving).toEqual([1, 1]);
  });

  it("leaves with a fade before the card goes", async () => {
    const opened = await openCapsule();
    const { page } = opened;
    await show(opened, "recording");
    await opened.emit("hide-overlay");
    await page.locator('.capsule-card[data-leaving="true"]').waitFor();
    await page.clock.runFor(300);
    await page.locator(".capsule-card").waitFor({ state: "detached" });
    // A show during the fade brings the card back for good.
    await show(opened, "recording");
    await opened.emit("hide-overlay");
    await page.locator('.capsule-card[data-leaving="true"]').waitFor();
    await opened.emit("show-overlay", "recording");
    await page.locator(".capsule-card:not([data-leaving])").waitFor();
    await page.clock.runFor(300);
    expect(await page.locator(".capsule-card:not([data-leaving])").count()).toBe(1);
  });

  it("styles the live card, its timer, lock line, buttons and wake flash", async () => {
    const opened = await openCapsule({}, { reducedMotion: "no-preference" });
    const { page } = opened;
    // [selector, pseudo-element, property] → the computed value, with the zoom's near-whole px rounded.
    const styles = (checks: [string, string | null, string][]) =>
      page.evaluate(
        (list) =>
          list.map(([selector, pseudo, property]) => {
            const el = document.querySelector(selector);
            if (el === null) return `${selector} missing`;
            return getComputedStyle(el, pseudo).getPropertyValue(property).replace(/(\d+\.\d+)px/g, (text: string, px: string) =>
              Math.abs(Number(px) - Math.round(Number(px))) < 0.05 ? `${Math.round(Number(px))}px` : text,
            );
          }),
        checks,
      );
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    expect(await styles([
      ['.capsule-card[data-flash="ready-flash"]', "::after", "box-shadow"],
      ['.capsule-card[data-flash="ready-flash"]', "::after", "animation-duration"],
    ])).toEqual(["rgb(199, 90, 14) 0px 0px 0px 2px inset", "0.45s"]);
    await opened.emit("overlay-lock", true);
    await opened.emit("stream-text-event", { committed: "สวัสดีครับ", tentative: "ทุกคน" });
    await page.locator(".capsule-text").waitFor();
    const checks: [string, string | null, string, string][] = [
      [".capsule-text", null, "font", "italic 15px / 20.25px -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, sans-serif"],
      [".capsule-text", null, "padding", "12px 14px 0px"],
      [".capsule-text", null, "mask-image", "linear-gradient(rgba(0, 0, 0, 0), rgb(0, 0, 0) 18px)"],
      [".capsule-live", null, "animation-duration", "0.44s, 0.26s"],
      [".capsule-timer", null, "font-size", "12px"],
      [".capsule-timer", null, "color", "rgb(154, 154, 154)"],
      [".capsule-timer", null, "animation", "0.24s 0.08s backwards capsule-fade"],
      [".capsule-lock", null, "animation-duration", "0.2s"],
      [".capsule-stop", null, "width", "32px"],
      ['.capsule-btn[aria-label="cancel"] svg', null, "width", "9px"],
    ];
    expect(await styles(checks.map(([selector, pseudo, property]) => [selector, pseudo, property]))).toEqual(checks.map((c) => c[3]));
    // The caret shows for the first half of each 1.05 s and hides for the second, for ever.
    const caret = page.locator(".capsule-caret");
    await expect.poll(() => caret.evaluate((el) => el.getAnimations().length)).toBe(1);
    const blink = await caret.evaluate((caret) =>
      caret.getAnimations().map((animation) => {
        const timing = (animation.effect as KeyframeEffect).getComputedTiming();
        const shown = [0, 520, 530, 1040, 1060].map((time) => {
          animation.currentTime = time;
          return getComputedStyle(caret).opacity;
        });
        return { duration: timing.duration, iterations: timing.iterations, shown };
      }),
    );
    expect(blink).toEqual([{ duration: 1050, iterations: Infinity, shown: ["1", "1", "0", "0", "1"] }]);

    await opened.emit("overlay-notice", "คัดลอกไว้แล้ว — คุณสลับแอป กด ⌘V");
    await opened.emit("overlay-copy", ["สวัสดีครับ", true]);
    await show(opened, "copy");
    expect(await styles([
      [".capsule-copy", null, "height"],
      [".capsule-copy", null, "background-color"],
      [".capsule-notice", null, "padding-left"],
    ])).toEqual(["26px", "rgb(250, 162, 202)", "10px"]);
  });

  it("draws the plain dot muted while arming, pulsing a ring once ready, and solid on the pasted card", async () => {
    const settings = settingsRecord({ overlay_mascot: "classic", buddy_progress: { seen: {}, fresh: [], days: 0 } });
    const opened = await openCapsule({}, { settings, reducedMotion: "no-preference" });
    const { page } = opened;
    const dot = page.locator(".capsule-card .capsule-dot");
    const looks = () =>
      dot.evaluate((el) => {
        const own = el.getAnimations().filter((a) => (a.effect as KeyframeEffect).pseudoElement === null);
        const rings = el.getAnimations({ subtree: true }).filter((a) => (a.effect as KeyframeEffect).pseudoElement === "::after");
        return {
          colour: getComputedStyle(el).backgroundColor,
          pulses: own.length,
          // The ring is the dot's own size, grown by 7 px all round (three times across) as it fades.
          ring: rings.map((a) => {
            const effect = a.effect as KeyframeEffect;
            const last = effect.getKeyframes().at(-1)!;
            return { duration: effect.getTiming().duration, iterations: effect.getTiming().iterations, to: [last.transform, last.opacity] };
          }),
        };
      });
    await show(opened, "recording");
    // The muted grey #6e6e6e at 45 %.
    expect(await looks()).toEqual({ colour: "color(srgb 0.431373 0.431373 0.431373 / 0.45)", pulses: 0, ring: [] });
    await opened.emit("recording-ready");
    await page.locator(".capsule-dot.on").waitFor();
    expect(await looks()).toEqual({ colour: "rgb(250, 162, 202)", pulses: 0, ring: [{ duration: 1900, iterations: Infinity, to: ["scale(3)", "0"] }] });
    // Asked for reduced motion, the ring stops and covers the dot in the accent.
    await page.emulateMedia({ reducedMotion: "reduce" });
    await expect.poll(() => dot.evaluate((el) => el.getAnimations({ subtree: true }).length)).toBe(0);
    expect(await dot.evaluate((el) => [getComputedStyle(el, "::after").opacity, getComputedStyle(el, "::after").transform])).toEqual(["1", "none"]);
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await opened.emit("overlay-copy", ["สวัสดี", true]);
    await opened.emit("overlay-done", "สวัสดี");
    await page.locator('[data-base="done"] .capsule-dot').waitFor();
    expect(await looks()).toEqual({ colour: "rgb(250, 162, 202)", pulses: 0, ring: [] });
  });
});

describe("the capsule's widths", () => {
  // The card's laid-out width in CSS px before the capsule's zoom of 1.3.
  const cardWidth = (opened: OpenedPage) =>
    opened.page.locator(".capsule-card").evaluate((card) => Math.round(card.getBoundingClientRect().width / 1.3));

  it.each([
    { look: "cat", mascot: "cat", work: 240 },
    { look: "plain", mascot: "classic", work: 216 },
  ])("gives each card of the $look look its width", async ({ mascot, work }) => {
    const settings = settingsRecord({ overlay_mascot: mascot, buddy_progress: { seen: {}, fresh: [], days: 0 } });
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    const seen: Record<string, number> = {};
    const measure = async (name: string) => {
      await page.clock.runFor(50);
      seen[name] = await cardWidth(opened);
    };
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    await measure("live card closed");
    await opened.emit("overlay-offline", true);
    await page.locator(".capsule-lock").waitFor();
    await measure("live card closed offline");
    await opened.emit("stream-phase-event", { phase: "working", kind: "transcribing" });
    await page.locator('[data-base="working"]').waitFor();
    await measure("live card working offline");
    await show(opened, "transcribing");
    await measure("transcribing offline");
    await show(opened, "processing");
    await measure("polishing offline");
    await show(opened, "recording");
    await measure("compact listening offline");
    await opened.emit("overlay-offline", false);
    await opened.emit("overlay-lock", true);
    await page.locator(".capsule-stop").waitFor();
    await measure("compact hands-free");
    await show(opened, "streaming");
    await opened.emit("recording-ready");
    await measure("live card closed hands-free");
    await opened.emit("stream-text-event", { committed: "สวัสดีครับ", tentative: "" });
    await page.locator(".capsule-text").waitFor();
    await measure("live card open hands-free");
    expect(seen).toEqual({
      "live card closed": 184,
      "live card closed offline": 232,
      "live card working offline": work,
      "transcribing offline": work,
      "polishing offline": work,
      "compact listening offline": 232,
      "compact hands-free": work,
      "live card closed hands-free": work,
      "live card open hands-free": 392,
    });
  });
});

describe("the capsule in a narrow window", () => {
  // [the card's width, the label's right edge, the copy button's left edge] in CSS px before
  // the zoom, and whether the label is cut.
  const fit = (opened: OpenedPage, label: string) =>
    opened.page.evaluate((selector) => {
      const right = (el: Element | null) => (el === null ? null : Math.round((el.getBoundingClientRect().right / 1.3) * 10) / 10);
      const left = (el: Element | null) => (el === null ? null : Math.round((el.getBoundingClientRect().left / 1.3) * 10) / 10);
      const text = document.querySelector(selector)!;
      return {
        card: Math.round((document.querySelector(".capsule-card")!.getBoundingClientRect().width / 1.3) * 10) / 10,
        labelEnd: right(text),
        button: left(document.querySelector(".capsule-copy")),
        cut: text.scrollWidth > text.clientWidth && getComputedStyle(text).textOverflow === "ellipsis",
      };
    }, label);

  it.each([
    { look: "plain", mascot: "classic", language: "en" },
    { look: "mic", mascot: "mic", language: "th" },
  ])("cuts the $look pasted card's label before the copy button in the window's room ($language)", async ({ mascot, language }) => {
    const settings = lookIn(mascot, language);
    // The capsule's usual window: 333 px, which leaves 333 / 1.3 − 2 px for the copy chip.
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    await page.setViewportSize({ width: 333, height: 65 });
    await show(opened, "transcribing");
    await opened.emit("overlay-copy", ["long", true]);
    await opened.emit("overlay-done", Array.from({ length: 1234 }, () => "word").join(" "));
    await page.locator('[data-base="done"] .capsule-copy').waitFor();
    await page.clock.runFor(500);
    const seen = await fit(opened, '[data-base="done"] .capsule-label');
    expect(seen.card).toBeCloseTo(333 / 1.3 - 2, 0);
    expect(seen.labelEnd!).toBeLessThanOrEqual(seen.button!);
  });

  it("keeps a long notice within the window, the name cut down to its ellipsis", async () => {
    const look = { body: "", accent: "", accessories: [], name: "WWWWWWWW", pixels: [], face: [2, 4] };
    const settings = settingsRecord({ overlay_mascot: "cat", mascot_style: look, buddy_progress: { seen: {}, fresh: [], days: 0 } });
    // The notice's window, 572 px.
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    await page.setViewportSize({ width: 572, height: 65 });
    await opened.emit("overlay-notice", "ถอดไม่สำเร็จ — เก็บเสียงไว้แล้ว จะลองใหม่ให้ ".repeat(4));
    await show(opened, "notice");
    const seen = await fit(opened, ".capsule-said");
    const name = await page.locator(".capsule-name").evaluate((el) => ({
      width: Math.round(el.getBoundingClientRect().width / 1.3),
      cut: el.scrollWidth > el.clientWidth,
    }));
    expect(seen.card).toBeCloseTo(572 / 1.3 - 2, 0);
    expect(seen.cut).toBe(true);
    // 1.5 em of the 12 px label: room for the ellipsis.
    expect(name).toEqual({ width: 18, cut: true });
  });
});

describe("the capsule's details", () => {
  it.each([
    { look: "plain", mascot: "classic", language: "th" },
    { look: "cat", mascot: "cat", language: "th" },
    { look: "cat", mascot: "cat", language: "en" },
  ])("shows the whole hands-free line of the $look look ($language)", async ({ mascot, language }) => {
    const settings = lookIn(mascot, language);
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    await opened.emit("overlay-lock", true);
    await show(opened, "recording");
    const lock = page.locator(".capsule-lock");
    await lock.waitFor();
    await page.clock.runFor(500);
    expect(await lock.evaluate((el) => ({ padding: getComputedStyle(el).paddingLeft, cut: el.scrollWidth > el.clientWidth }))).toEqual({ padding: "0px", cut: false });
  });

  it("keeps the buddy still but for its blink beside a notice, and rounds the copy card by 18 px", async () => {
    const opened = await openCapsule({}, { reducedMotion: "no-preference" });
    const { page } = opened;
    // The cheering face hops and twinkles elsewhere.
    await opened.emit("overlay-notice", "ข้อความพร้อมแล้ว — เปิดประวัติเพื่อคัดลอกได้");
    await show(opened, "notice");
    const sprite = page.locator(".capsule-notice .msprite");
    expect(await sprite.getAttribute("class")).toContain("p-yay");
    expect(await sprite.evaluate((el) => el.getAnimations({ subtree: true }).map((a) => (a as CSSAnimation).animationName))).toEqual([]);
    await opened.emit("overlay-notice", "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด");
    await page.locator(".capsule-notice .msprite.p-huh.blink").waitFor();
    await opened.emit("overlay-notice", "คัดลอกไว้แล้ว — คุณสลับแอป กด ⌘V");
    await opened.emit("overlay-copy", ["สวัสดีครับ", true]);
    await show(opened, "copy");
    // Once its radius has moved there from the notice's.
    await expect.poll(() => page.locator(".capsule-card").evaluate((el) => getComputedStyle(el).borderRadius)).toBe("18px");
  });
});

describe("the buddy's name on the capsule", () => {
  it("stands in the accent beside the pasted and notice texts, and gives way first on a short card", async () => {
    const look = { body: "", accent: "", accessories: [], name: "WWWWWWWW", pixels: [], face: [2, 4] };
    const settings = settingsRecord({ overlay_mascot: "cat", mascot_style: look, app_language: "en", buddy_progress: { seen: {}, fresh: [], days: 0 } });
    const opened = await openCapsule({}, { settings });
    const { page } = opened;
    const label = (selector: string) =>
      page.locator(selector).evaluate((el) => {
        const [name, said] = Array.from(el.children) as HTMLElement[];
        const style = getComputedStyle(name);
        return {
          name: name.textContent,
          said: said.textContent,
          colour: style.color,
          weight: style.fontWeight,
          gap: Math.round((said.getBoundingClientRect().left - name.getBoundingClientRect().right) / 1.3),
          nameCut: name.scrollWidth > name.clientWidth,
          saidCut: said.scrollWidth > said.clientWidth,
        };
      });
    await show(opened, "transcribing");
    await opened.emit("overlay-done", "one two three four five six seven eight nine ten eleven twelve");
    await page.locator('[data-base="done"] .capsule-name').waitFor();
    // The cat's light accent #c75a0e; 0.25 em of the 12 px label.
    expect(await label('[data-base="done"] .capsule-label')).toEqual({
      name: "WWWWWWWW", said: "Pasted! +12 words", colour: "rgb(199, 90, 14)", weight: "600", gap: 3, nameCut: true, saidCut: false,
    });
    await opened.emit("hide-overlay");
    await page.clock.runFor(300);
    await opened.emit("overlay-notice", "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด");
    await show(opened, "notice");
    expect(await label(".capsule-notice-text")).toEqual({
      name: "WWWWWWWW", said: "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด", colour: "rgb(199, 90, 14)", weight: "600", gap: 3, nameCut: false, saidCut: false,
    });
  });
});
