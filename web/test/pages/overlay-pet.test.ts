// The roaming pet in the production overlay under the production policy: frames from the
// pet thread (played by the fake bridge), drags and clicks back, summon receipts, and
// downloaded strips.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { PetRoamRender } from "../../src/shared/ipc/types";
import { DEFAULT_NOW, OVERLAY_PAGE, PageHarness, type OpenedPage, type OpenOptions } from "../harness";
import { Rejection, type CommandTable } from "../fake-native";
import { settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start(), 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const STRIP = `data:image/webp;base64,${readFileSync(resolve(import.meta.dirname, "../../assets/real/golden-sit~chibi.webp")).toString("base64")}`;

function frame(overrides: Partial<PetRoamRender> = {}): PetRoamRender {
  return {
    visible: true, pose: "sit", seq: 1, flip: false, flag: null, calm: false, heart: false, cell: 3, hop: 3, size: 17,
    edge: "bottom", corner: { right: true, top: false }, character: "", style: "", aura: 0, bubble: null, shuffle: false,
    step_ms: 167, ...overrides,
  };
}

const ANSWERS: CommandTable = {
  get_app_settings: () => settingsRecord({ overlay_mascot: "ghost", buddy_progress: { seen: { ghost: ["wave"] }, fresh: [], days: 3 } }),
  pet_roam_click: () => null,
  pet_roam_drag: () => null,
  pet_roam_bubble: () => null,
  pet_roam_shape: () => null,
  pet_summon_rendered: () => null,
  pet_extras_index: () => "{}",
  pet_extras_downloaded: () => [],
  pet_extras_have: () => [],
  pet_extras_download: () => null,
  pet_extra_strip: () => STRIP,
};

async function openPet(commands: CommandTable = {}, options: OpenOptions = {}): Promise<OpenedPage> {
  const opened = await harness.open(OVERLAY_PAGE, { commands: { ...ANSWERS, ...commands }, ...options });
  await opened.page.clock.pauseAt(DEFAULT_NOW + 60_000);
  // The page follows events once it has caught up with what was sent before it loaded.
  await opened.page.locator(".capsule:not([aria-busy])").waitFor();
  return opened;
}

async function draw(opened: OpenedPage, next: PetRoamRender): Promise<void> {
  await opened.emit("pet-roam-render", next);
  await opened.page.locator(".pet-stage").waitFor();
}

describe("the pet stage", () => {
  it("draws the pixel buddy in the capsule's look, reads the look once per run, and gives way to the capsule", async () => {
    const opened = await openPet();
    const { page, native } = opened;
    await draw(opened, frame({ pose: "wait", flag: "needs_you", heart: true, aura: 2 }));
    const reads = native.callsOf("get_app_settings").length;
    const stage = page.locator(".pet-stage");
    expect(await stage.getAttribute("class")).toBe("pet-stage pp-wait");
    expect(await stage.getAttribute("data-mascot")).toBe("ghost");
    expect(await page.locator(".msprite").getAttribute("class")).toContain("t-ghost p-sleepy");
    // The box: 17 cells of 3 px in the bottom right corner.
    const box = await page.locator(".pet-box").boundingBox();
    const view = page.viewportSize()!;
    expect(box).toEqual({ x: view.width - 51, y: view.height - 51, width: 51, height: 51 });
    expect(await page.locator(".pet-flag path").nth(1).getAttribute("fill")).toBe("#F5A623");
    expect(await page.locator(".pet-flag path").count()).toBe(3);
    expect(await page.locator(".pet-heart").count()).toBe(1);
    expect(await page.locator(".pet-aura-2").count()).toBe(1);
    expect(await page.locator(".pet-box").getAttribute("title")).toBe("คลิกเพื่อเล่น · ลากเพื่อย้าย");

    await draw(opened, frame({ pose: "cheer", seq: 2, edge: "right" }));
    expect(await page.locator(".msprite").getAttribute("class")).toContain("p-yay");
    expect(await page.locator(".pet-turn").getAttribute("style")).toContain("rotate(-90deg)");
    expect(native.callsOf("get_app_settings")).toHaveLength(reads);

    await opened.emit("show-overlay", "recording");
    await page.locator(".pet-stage").waitFor({ state: "detached" });
    await opened.emit("hide-overlay");
    await draw(opened, frame({ seq: 3 }));
    await expect.poll(() => native.callsOf("get_app_settings").length).toBeGreaterThan(reads);
  });

  it("draws the cartoon cats on their 26 × 22 grid with the cat's flag and heart places", async () => {
    const opened = await openPet();
    const { page } = opened;
    for (const [variant, body] of [[0, "#F4823E"], [1, "#FFF7C7"], [2, "#73CFA4"], [3, "#45BDD4"]] as const) {
      await draw(opened, frame({ character: `cat${variant}`, seq: 10 + variant, size: 31, cell: 2, pose: "play", flag: "done", flip: true }));
      const stage = page.locator(".pet-stage");
      expect(await stage.getAttribute("class")).toBe(`pet-stage pp-play pflip pis-cat ${["preact-paw", "preact-tail", "preact-hop", "preact-paw"][variant]}`);
      expect(await stage.getAttribute("data-mascot")).toBeNull();
      const art = page.locator(".cat-art");
      expect([await art.getAttribute("width"), await art.getAttribute("height")]).toEqual(["52", "44"]);
      expect(await page.locator(".cat-art > g").evaluateAll((gs) => gs.map((g) => g.getAttribute("class")))).toEqual([
        "cat-tail", "cat-back-leg", "cat-front-leg", "cat-body",
      ]);
      expect(await page.locator(`.cat-body path[fill="${body}"]`).count()).toBe(1);
      const flag = await page.locator(".pet-flag").evaluate((el) => [getComputedStyle(el).left, getComputedStyle(el).bottom]);
      expect(flag).toEqual(["52px", "16px"]);
    }
  });

  it("lets a realistic pet look towards the pointer for 3 s, then sit as it likes", async () => {
    const opened = await openPet();
    const { page } = opened;
    await draw(opened, frame({ character: "real-golden", size: 31, cell: 2 }));
    const player = page.locator(".preal");
    const own = await player.getAttribute("data-pose");
    expect(["sit", "sleep", "look"]).toContain(own);
    expect(await page.locator(".pet-stage").getAttribute("class")).toBe("pet-stage pp-sit pis-cat pis-real");

    await opened.emit("pet-roam-look", { side: "left" });
    await page.locator('.preal[data-pose="look"]').waitFor();
    expect(await page.locator(".pet-stage").getAttribute("class")).toContain("pflip");
    await opened.emit("pet-roam-look", { side: "up" });
    await page.clock.runFor(2999);
    expect(await player.getAttribute("data-pose")).toBe("look");
    await page.clock.runFor(2);
    await page.locator(`.preal[data-pose="${own}"]`).waitFor();
    expect(await page.locator(".pet-stage").getAttribute("class")).not.toContain("pflip");
  });

  it("sends a drag's start, moves at most every 32 ms and end in order, and swallows its click", async () => {
    let answered = 0;
    const opened = await openPet({
      // A slow answer: the next drag command must still wait for it.
      pet_roam_drag: () => new Promise((done) => setTimeout(() => done(answered++), 20)),
    });
    const { page, native } = opened;
    await draw(opened, frame());
    const box = (await page.locator(".pet-box").boundingBox())!;
    const x = box.x + 20;
    const y = box.y + 20;

    // Shorter than 6 px: a click.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y - 3);
    await page.mouse.up();
    await expect.poll(() => native.callsOf("pet_roam_click").length).toBe(1);
    expect(native.callsOf("pet_roam_drag")).toHaveLength(0);

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - 2, y);
    await page.mouse.move(x - 10, y - 2);
    await page.mouse.move(x - 14, y - 4); // within 32 ms: not sent
    await page.clock.runFor(40);
    await page.mouse.move(x - 30, y - 8);
    await page.mouse.up();
    await expect.poll(() => native.callsOf("pet_roam_drag").length).toBe(4);
    const sent = native.callsOf("pet_roam_drag").map((c) => [c.args.phase, c.args.dx, c.args.dy]);
    expect(sent).toEqual([["start", 0, 0], ["move", -10, -2], ["move", -30, -8], ["end", -30, -8]]);
    const seqs = new Set(native.callsOf("pet_roam_drag").map((c) => c.args.seq));
    expect(seqs.size).toBe(1);
    expect(native.callsOf("pet_roam_click")).toHaveLength(1);
    await expect.poll(() => answered).toBe(4);
  });

  it("answers a summon probe two frames after it, only while the pet is drawn", async () => {
    const opened = await openPet();
    const { page, native } = opened;
    await opened.emit("pet-summon-probe", 5);
    await draw(opened, frame());
    for (const bad of [0, -3, 2.5, 2 ** 53]) await opened.emit("pet-summon-probe", bad);
    await opened.emit("pet-summon-probe", 7);
    await page.clock.runFor(100);
    await expect.poll(() => native.callsOf("pet_summon_rendered").map((c) => c.args.generation)).toEqual([7]);

    await opened.emit("show-overlay", "recording");
    await page.locator(".pet-stage").waitFor({ state: "detached" });
    await opened.emit("pet-summon-probe", 8);
    await page.clock.runFor(100);
    expect(native.callsOf("pet_summon_rendered")).toHaveLength(1);
  });

  it("offers the bubble's buttons beside the pet", async () => {
    const opened = await openPet({}, { locale: "en" });
    const { page, native } = opened;
    await draw(opened, frame({ bubble: { w: 600, h: 40 }, pose: "petting" }));
    const labels = await page.locator(".pet-bubble button").allTextContents();
    expect(labels).toHaveLength(10);
    expect(await page.locator('.pet-bubble button[aria-pressed="true"]').count()).toBe(1);
    await page.locator(".pet-bubble button").nth(2).click();
    await page.locator(".pet-bubble button").last().click();
    await expect.poll(() => native.callsOf("pet_roam_bubble").map((c) => c.args.action)).toEqual(["feed", "off"]);
    expect(native.callsOf("pet_roam_click")).toHaveLength(0);

    await draw(opened, frame({ bubble: { w: 600, h: 40 }, pose: "highfive", seq: 2 }));
    await expect.poll(() => page.locator(".pet-bubble button").count()).toBe(6);
    await page.locator(".pet-bubble button.wide").click();
    await expect.poll(() => native.callsOf("pet_roam_click").length).toBe(1);
  });
});

describe("the bubble's and the box's look", () => {
  it("colours the bubble's buttons by their kind", async () => {
    const opened = await openPet();
    const { page } = opened;
    // Each button's background, text colour and weight, in order.
    const looks = () =>
      page.locator(".pet-bubble button").evaluateAll((buttons) =>
        buttons.map((button) => {
          const style = getComputedStyle(button);
          return `${style.backgroundColor} ${style.color} ${style.fontWeight}`;
        }),
      );
    const dictate = "rgb(214, 244, 237) rgb(18, 77, 69) 700";
    const pressed = "rgb(255, 226, 168) rgb(23, 61, 70) 500";
    const plain = "rgba(0, 0, 0, 0) rgb(23, 61, 70) 500";
    const off = "rgba(0, 0, 0, 0) rgb(191, 53, 44) 500";
    await draw(opened, frame({ bubble: { w: 600, h: 40 }, pose: "petting" }));
    // Dictate; pet (pressed), feed, high five, dance, roam; swap, notes, hide; turn off.
    expect(await looks()).toEqual([dictate, pressed, plain, plain, plain, plain, plain, plain, plain, off]);
    await draw(opened, frame({ bubble: { w: 600, h: 40 }, pose: "highfive", seq: 2 }));
    await expect.poll(() => page.locator(".pet-bubble button.wide").count()).toBe(1);
    expect(await looks()).toEqual([dictate, pressed, plain, plain, plain, off]);
  });

  it("shows a grab cursor, grabbing while pressed, and a ring when the keyboard reaches the box", async () => {
    const opened = await openPet();
    const { page } = opened;
    await draw(opened, frame());
    const pet = page.locator(".pet-box");
    const look = () =>
      pet.evaluate((el) => {
        const style = getComputedStyle(el);
        const ring = style.outlineStyle === "none" ? "none" : `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} ${style.outlineOffset} ${style.borderRadius}`;
        return { cursor: style.cursor, outline: ring };
      });
    const none = "none";
    expect(await look()).toEqual({ cursor: "grab", outline: none });
    const box = (await pet.boundingBox())!;
    await page.mouse.move(box.x + 20, box.y + 20);
    await page.mouse.down();
    expect((await look()).cursor).toBe("grabbing");
    await page.mouse.up();
    // A click leaves no ring; Tab does.
    expect(await look()).toEqual({ cursor: "grab", outline: none });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.className)).toBe("pet-box");
    expect(await look()).toEqual({ cursor: "grab", outline: "solid 2px rgb(244, 81, 69) -3px 8px" });
  });
});

describe("the stage's placements", () => {
  it("keeps 6 px free between the bubble and the pet on every wall, with the tail pointing across it", async () => {
    const opened = await openPet({}, { locale: "en" });
    const { page } = opened;
    const edges: { edge: PetRoamRender["edge"]; corner: PetRoamRender["corner"] }[] = [
      { edge: "bottom", corner: { right: true, top: false } },
      { edge: "top", corner: { right: false, top: true } },
      { edge: "right", corner: { right: true, top: false } },
      { edge: "left", corner: { right: false, top: true } },
    ];
    let seq = 1;
    for (const { edge, corner } of edges) {
      await draw(opened, frame({ seq: seq++, edge, corner, bubble: { w: 300, h: 40 } }));
      const [box, body, tail] = await Promise.all(
        [".pet-box", ".pet-bubble", ".pet-bubble-tail"].map(async (selector) => (await page.locator(selector).boundingBox())!),
      );
      // Distances away from the pet: the body's near and far sides, and how far the tail's
      // coloured half (the one by the body) reaches towards the pet.
      const along = {
        bottom: { near: box.y - (body.y + body.height), far: box.y - body.y, tip: box.y - (tail.y + tail.height / 2) },
        top: { near: body.y - (box.y + box.height), far: body.y + body.height - (box.y + box.height), tip: tail.y + tail.height / 2 - (box.y + box.height) },
        right: { near: box.x - (body.x + body.width), far: box.x - body.x, tip: box.x - (tail.x + tail.width / 2) },
        left: { near: body.x - (box.x + box.width), far: body.x + body.width - (box.x + box.width), tip: tail.x + tail.width / 2 - (box.x + box.width) },
      }[edge];
      const far = edge === "bottom" || edge === "top" ? 40 : 300;
      expect({ edge, near: along.near, far: along.far }).toEqual({ edge, near: 6, far });
      expect(along.tip, edge).toBeGreaterThanOrEqual(0);
      expect(along.tip, edge).toBeLessThan(6);
    }
  });

  it("glows at 25 % above the level 2 strip and 30 % around the level 3 strip", async () => {
    const opened = await openPet();
    const { page } = opened;
    const levels = [
      { aura: 1, strip: 0.35, glow: [] },
      { aura: 2, strip: 0.5, glow: [0.25] },
      { aura: 3, strip: 0.6, glow: [0.3, 0.3, 0.3] },
    ];
    for (const { aura, strip, glow } of levels) {
      await draw(opened, frame({ seq: aura, aura }));
      // What reaches the screen: the alpha of each colour times the opacity of the strip and
      // of everything around it.
      const seen = await page.locator(".pet-aura").evaluate((element) => {
        const alpha = (colour: string) => {
          const parts = colour.match(/[\d.]+/g)!.map(Number);
          return parts.length > 3 ? parts[3] : 1;
        };
        let opacity = 1;
        for (let node: Element | null = element; node !== null; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
        const style = getComputedStyle(element);
        const shadows = style.boxShadow === "none" ? [] : style.boxShadow.split(/,(?![^(]*\))/).map((shadow) => alpha(shadow.match(/rgba?\([^)]*\)/)![0]));
        return { strip: alpha(style.backgroundColor) * opacity, glow: shadows.map((a) => a * opacity) };
      });
      expect(seen.strip, String(aura)).toBeCloseTo(strip, 2);
      expect(seen.glow.length, String(aura)).toBe(glow.length);
      seen.glow.forEach((value, i) => expect(value, `${aura}/${i}`).toBeCloseTo(glow[i], 2));
    }
  });
});

describe("the strip player", () => {
  it("downloads the chibi look, shows the still meanwhile, then the downloaded strip", async () => {
    let complete = false;
    const opened = await openPet({
      pet_extras_downloaded: () => (complete ? ["husky"] : []),
      pet_extras_have: () => (complete ? ["husky-sit~chibi.webp"] : []),
      pet_extra_strip: (args) =>
        args.file === "husky-sit~chibi.webp" ? STRIP : 'data:image/webp;base64,AA");x',
    });
    const { page, native } = opened;
    await draw(opened, frame({ character: "real-husky", style: "chibi", size: 31, cell: 2, pose: "walk" }));
    const player = page.locator(".preal");
    expect(await player.getAttribute("class")).toBe("preal preal-still");
    await expect.poll(() => native.callsOf("pet_extras_download").length).toBe(1);
    expect(native.callsOf("pet_extras_download")[0].args).toEqual({
      id: "husky",
      files: ["sit", "look", "walk", "sleep", "play"].map((pose) => `husky-${pose}~chibi.webp`),
    });

    complete = true;
    await draw(opened, frame({ character: "real-husky", style: "chibi", size: 31, cell: 2, pose: "sit", seq: 2 }));
    await opened.emit("pet-extras-changed", "husky");
    await page.locator(".preal.preal-run").waitFor();
    expect(await player.getAttribute("class")).toBe("preal preal-run preal-breathe preal-chibi");
    const shown = await player.evaluate((el) => getComputedStyle(el).backgroundImage);
    expect(shown.startsWith('url("data:image/webp;base64,')).toBe(true);
    // The broken answer for the other files never reaches the style sheet.
    expect(await page.evaluate(() => [...document.querySelectorAll<HTMLElement>("[style]")].some((el) => el.style.cssText.includes("AA\")")))).toBe(false);
    const decoded = await page.evaluate(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, STRIP);
    expect(decoded).toEqual([6144, 384]);
  });

  it("plays a downloaded idle move now and then, of the breed's liking, and returns to its pose", async () => {
    const opened = await openPet(
      {
        pet_extras_downloaded: () => ["korat"],
        pet_extra_strip: (args) => {
          if (args.file !== "korat-sit~yawn.webp") throw new Rejection("missing");
          return STRIP;
        },
      },
      { reducedMotion: "no-preference" },
    );
    const { page, native } = opened;
    await draw(opened, frame({ character: "real-korat", size: 31, cell: 2, pose: "walk" }));
    await draw(opened, frame({ character: "real-korat", size: 31, cell: 2, pose: "sleep", seq: 2 }));
    await expect.poll(() => native.callsOf("pet_extra_strip").length).toBeGreaterThan(6);
    await opened.emit("pet-roam-look", { side: "right" });
    await opened.emit("pet-roam-render", frame({ character: "real-korat", size: 31, cell: 2, pose: "nod", seq: 3 }));
    await page.locator('.preal[data-pose="look"]').waitFor();
    await opened.emit("pet-roam-render", frame({ character: "real-korat", size: 31, cell: 2, pose: "walk", seq: 4 }));
    await page.locator('.preal[data-pose="walk"]').waitFor();
    // Sitting, the only fetched move (yawn) plays within 14 s ÷ energy.
    await opened.emit("pet-roam-render", frame({ character: "real-korat", size: 31, cell: 2, pose: "hello", seq: 5 }));
    await page.clock.runFor(3001);
    await opened.emit("pet-roam-render", frame({ character: "real-korat", size: 31, cell: 2, pose: "petting", seq: 6 }));
    await page.locator('.preal[data-pose="sit"]').waitFor();
    await page.clock.runFor(20_000);
    await page.locator('.preal[data-move="yawn"]').waitFor();
    expect(await page.locator(".preal").getAttribute("class")).toBe("preal preal-run preal-once");
    // The move runs once (8 × 180 ms) and the sit strip returns.
    await page.locator(".preal:not([data-move])").waitFor({ timeout: 5000 });
  });
});

describe("the sitting pet's motion", () => {
  // Each of the pet's transform animations sampled over one period, paused at each point:
  // the distinct scales it shows and the peak. A smooth curve shows hundreds.
  async function scales(opened: OpenedPage, name: string): Promise<{ values: string[]; peak: string; start: string }> {
    return opened.page.locator(".preal").evaluate((element, wanted) => {
      const animation = element.getAnimations().find((a) => (a as CSSAnimation).animationName === wanted)!;
      const others = element.getAnimations().filter((a) => a !== animation);
      others.forEach((a) => a.cancel());
      animation.pause();
      const period = Number(animation.effect!.getTiming().duration);
      const at = (time: number) => {
        animation.currentTime = time;
        const transform = getComputedStyle(element).transform;
        return transform === "none" ? "matrix(1, 0, 0, 1, 0, 0)" : transform;
      };
      const values = new Set<string>();
      for (let i = 0; i < 720; i++) values.add(at((period * i) / 720));
      return { values: [...values], peak: at(period / 2), start: at(0) };
    }, name);
  }

  it("breathes and squishes in a few still steps up to the same peak, not a smooth scale", async () => {
    const opened = await openPet({}, { reducedMotion: "no-preference" });
    const { page } = opened;
    const cases = [
      { style: "", cls: "preal-breathe", name: "preal-breathe", peak: "matrix(1.01, 0, 0, 1.018, 0, 0)", most: 4 },
      { style: "chibi", cls: "preal-chibi", name: "preal-squish", peak: "matrix(1.035, 0, 0, 0.97, 0, 0)", most: 6 },
    ];
    let seq = 1;
    for (const { style, cls, name, peak, most } of cases) {
      await draw(opened, frame({ character: "real-golden", style, size: 31, cell: 6, seq: seq++ }));
      await opened.emit("pet-roam-look", { side: "left" });
      await page.locator(`.preal.preal-run.${cls}[data-pose="look"]`).waitFor();
      const seen = await scales(opened, name);
      expect(seen.start, name).toBe("matrix(1, 0, 0, 1, 0, 0)");
      expect(seen.peak, name).toBe(peak);
      expect(seen.values.length, `distinct scales of ${name}`).toBeLessThanOrEqual(most);
      await opened.emit("pet-roam-look", { side: "up" });
    }
  });
});

describe("the pet's input region", () => {
  type Rect = [number, number, number, number];
  const inside = (rects: Rect[], x: number, y: number) => rects.some(([l, t, w, h]) => x >= l && x < l + w && y >= t && y < t + h);
  const area = (rects: Rect[]) => rects.reduce((sum, [, , w, h]) => sum + w * h, 0);

  it("covers what the pet paints and the open bubble, never the clear corners of its box", async () => {
    const opened = await openPet({}, { locale: "en" });
    const { page, native } = opened;
    const last = () => native.callsOf("pet_roam_shape").at(-1)?.args.rects as Rect[] | undefined;
    const cases = [
      { name: "photo pet", render: frame({ character: "real-golden", size: 31, cell: 6, seq: 1 }) },
      { name: "pixel buddy", render: frame({ seq: 2 }) },
      { name: "cat", render: frame({ character: "cat1", size: 31, cell: 2, seq: 3, edge: "left", corner: { right: false, top: true } }) },
    ];
    for (const { name, render } of cases) {
      const calls = native.callsOf("pet_roam_shape").length;
      await draw(opened, render);
      await expect.poll(() => native.callsOf("pet_roam_shape").length, { message: name }).toBeGreaterThan(calls);
      const box = (await page.locator(".pet-box").boundingBox())!;
      const rects = last()!;
      for (const [x, y] of [[box.x + 1, box.y + 1], [box.x + box.width - 2, box.y + 1]]) {
        expect(inside(rects, x, y), `${name} at ${x},${y}`).toBe(false);
      }
      const share = area(rects) / (box.width * box.height);
      expect(share, name).toBeGreaterThan(0.1);
      expect(share, name).toBeLessThan(0.9);
      // Where the pet is: the painted element under each rectangle's middle lies in the box.
      const painted = await page.evaluate((list) => list.filter(([l, t, w, h]) => document.elementFromPoint(l + w / 2, t + h / 2)?.closest(".pet-box .pet-body")).length, rects);
      expect(painted, name).toBeGreaterThan(0);
    }

    await draw(opened, frame({ character: "real-golden", size: 31, cell: 6, seq: 4, bubble: { w: 600, h: 40 } }));
    const bubble = (await page.locator(".pet-bubble").boundingBox())!;
    await expect.poll(() => inside(last() ?? [], bubble.x + bubble.width / 2, bubble.y + bubble.height / 2)).toBe(true);
    expect(inside(last()!, bubble.x + 2, bubble.y + 2)).toBe(true);
  });
});
