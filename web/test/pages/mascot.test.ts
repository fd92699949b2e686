// The buddy drawn in Chromium under the production policy with the overlay page's styles.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { MascotStyle } from "../../src/shared/ipc/types";
import { ACCESSORY_IDS, POSES, THEMES, type PoseName } from "../../src/shared/mascot/art";
import { PageHarness, type OpenOptions } from "../harness";
import { bundleGallery, drawGallery } from "./mascot/bundle";
import type { PipCase, SpriteCase } from "./mascot/gallery-entry";

const harness = new PageHarness();
let gallery: string;

beforeAll(async () => {
  [gallery] = await Promise.all([bundleGallery(), harness.start()]);
}, 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const PLAIN: MascotStyle = { body: "", accent: "", accessories: [], name: "", pixels: [], face: [2, 4] };
const DRAWING = Array.from({ length: 12 }, (_, y) => (y >= 3 && y <= 10 ? "..obbbbbbo.." : "............"));
const LOOKS: Record<string, MascotStyle> = {
  plain: PLAIN,
  dressed: { ...PLAIN, body: "navy", accent: "lime", accessories: ["glasses", "crown", "bow"] },
  drawn: { ...PLAIN, pixels: DRAWING, face: [3, 5], accessories: ["headphones"] },
};
const POSE_NAMES = Object.keys(POSES) as PoseName[];

function spriteCases(): SpriteCase[] {
  return THEMES.flatMap((theme) =>
    POSE_NAMES.flatMap((pose) =>
      Object.entries(LOOKS).map(([name, look]) => ({ id: `s-${theme}-${pose}-${name}`, theme, pose, look })),
    ),
  );
}

function draw(sprites: SpriteCase[], pips: PipCase[] = [], options: OpenOptions = {}) {
  return drawGallery(harness, gallery, sprites, pips, options);
}

type Drawn = { classes: string; fills: Record<string, string>; box: [number, number]; accessories: string[]; effect: string };

function readSprites(page: import("playwright-core").Page): Promise<Record<string, Drawn>> {
  return page.evaluate(() => {
    const drawn: Record<string, Drawn> = {};
    for (const host of document.querySelectorAll<HTMLElement>("#gallery > div[id^=s-]")) {
      const sprite = host.querySelector<HTMLElement>(".msprite")!;
      const fills: Record<string, string> = {};
      for (const path of sprite.querySelectorAll<SVGPathElement>(".mbb path")) {
        fills[path.classList[1]] = getComputedStyle(path).fill;
      }
      const rect = sprite.getBoundingClientRect();
      drawn[host.id] = {
        classes: sprite.className,
        fills,
        box: [rect.width, rect.height],
        accessories: [...sprite.querySelectorAll(".macc")].map((g) => g.getAttribute("class")!),
        effect: sprite.querySelector(".mfx")?.getAttribute("class") ?? "",
      };
    }
    return drawn;
  });
}

describe("the buddy sprite", () => {
  it("draws every theme, pose and look in its colours, with the asleep grey and the user's colours", async () => {
    const cases = spriteCases();
    const { page } = await draw(cases, [], { colorScheme: "light" });
    const drawn = await readSprites(page);
    expect(Object.keys(drawn)).toHaveLength(cases.length);
    for (const { id, theme, pose, look } of cases) {
      const sprite = drawn[id];
      const kind = theme === "custom" && look.pixels.length ? "custom" : theme === "classic" || theme === "custom" ? "mic" : theme;
      expect(sprite.classes, id).toContain(`t-${kind} p-${pose}`);
      // At zoom 1.3 on a plain screen a cell of 2 px snaps to 3 device px (layout keeps 1/64 px).
      expect(sprite.box[0] * 1.3, id).toBeCloseTo(17 * 3, 1);
      expect(sprite.effect, id).toBe(POSES[pose].effect === "none" ? "" : `mfx fx-${POSES[pose].effect}`);
      const body = sprite.fills["m-b"];
      if (pose === "sleep") expect(body, id).toBe("rgb(184, 180, 188)");
      else if (look.body === "navy") expect(body, id).toBe("rgb(91, 123, 196)");
      else if (kind === "custom") expect(body, id).toBe("rgb(127, 224, 191)");
      else if (kind === "mic") expect(body, id).toBe("rgb(245, 143, 191)");
    }
    expect(drawn["s-bot-talk-plain"].fills["m-s"]).toBe("rgb(24, 50, 71)");
    expect(drawn["s-bot-talk-dressed"].fills["m-s"]).toBe("rgb(15, 26, 51)");
    expect(drawn["s-ghost-yay-dressed"].accessories).toEqual(["macc macc-face", "macc macc-head", "macc macc-side"]);
    expect(drawn["s-custom-yay-drawn"].accessories).toEqual(["macc macc-ears"]);
  });

  it("draws every accessory alone, and the silhouette and sleep in the dark greys", async () => {
    const cases: SpriteCase[] = ACCESSORY_IDS.map((id) => ({ id: `s-${id}`, theme: "mic", pose: "neutral", look: { ...PLAIN, accessories: [id] } }));
    cases.push({ id: "s-sil", theme: "cat", pose: "yay", look: LOOKS.dressed, silhouette: true });
    cases.push({ id: "s-asleep", theme: "cat", pose: "sleep", look: LOOKS.dressed });
    const { page } = await draw(cases, [], { colorScheme: "dark" });
    const drawn = await readSprites(page);
    for (const id of ACCESSORY_IDS) expect(drawn[`s-${id}`].accessories, id).toHaveLength(1);
    expect(new Set(Object.values(drawn["s-sil"].fills))).toEqual(new Set(["rgb(74, 71, 80)"]));
    expect(drawn["s-asleep"].fills["m-b"]).toBe("rgb(107, 104, 112)");
    expect(drawn["s-asleep"].fills["m-o"]).toBe("rgb(93, 88, 98)");
  });

  it("stands still under reduced motion and keeps the open eyes", async () => {
    const cases: SpriteCase[] = POSE_NAMES.map((pose) => ({ id: `s-${pose}`, theme: "ghost", pose, look: PLAIN }));
    const { page } = await draw(cases, [], { reducedMotion: "reduce" });
    const running = await page.evaluate(() => document.getAnimations().length);
    expect(running).toBe(0);
    await page.clock.runFor(2 * 3400);
    const eyes = await page.evaluate(() =>
      [...document.querySelectorAll(".msprite.blink")].map((s) => [
        getComputedStyle(s.querySelector(".eo")!).visibility,
        getComputedStyle(s.querySelector(".ec")!).visibility,
      ]),
    );
    expect(eyes).toEqual(Array(4).fill(["visible", "hidden"]));
  });
});

describe("the blink", () => {
  const visibility = (page: import("playwright-core").Page, state: "hidden" | "visible") =>
    page.evaluate((value) => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => value });
      document.dispatchEvent(new Event("visibilitychange"));
    }, state);
  // Every change of the blinking sprite's eyes as [page time, shut].
  const changes = (page: import("playwright-core").Page) =>
    page.evaluate(() => (window as unknown as { __eyes: [number, boolean][] }).__eyes.splice(0));
  // Starts recording the eyes' changes; the page's clock stays stopped until the test runs it.
  const recordEyes = (page: import("playwright-core").Page) =>
    page.evaluate(() => {
      const record: [number, boolean][] = [];
      (window as unknown as { __eyes: typeof record }).__eyes = record;
      const sprite = document.querySelector("#s-eyes .msprite")!;
      new MutationObserver(() => record.push([Date.now(), sprite.classList.contains("mshut")])).observe(sprite, {
        attributes: true,
        attributeFilter: ["class"],
      });
    });
  // Moves the sprite out of the viewport or back, and waits until the page has seen it.
  const inView = (page: import("playwright-core").Page, shown: boolean) =>
    page.evaluate(
      (wanted) =>
        new Promise<void>((resolve) => {
          const host = document.querySelector<HTMLElement>("#s-eyes")!;
          host.style.transform = wanted ? "" : "translateY(-100000px)";
          const seen = new IntersectionObserver((entries) => {
            if (entries[entries.length - 1].isIntersecting === wanted) {
              seen.disconnect();
              resolve();
            }
          });
          seen.observe(host.querySelector(".msprite")!);
        }),
      shown,
    );
  const eyes = (page: import("playwright-core").Page) =>
    page.evaluate(() => {
      const sprite = document.querySelector("#s-eyes .msprite")!;
      return [getComputedStyle(sprite.querySelector(".eo")!).visibility, getComputedStyle(sprite.querySelector(".ec")!).visibility];
    });

  it("shuts the eyes for 120 ms every 3.4 s with nothing running in between, and rests while hidden", async () => {
    const sprites: SpriteCase[] = [
      { id: "s-eyes", theme: "mic", pose: "neutral", look: PLAIN },
      { id: "s-sleep", theme: "cat", pose: "sleep", look: PLAIN },
    ];
    const { page } = await draw(sprites, [], { reducedMotion: "no-preference", pausedClock: true });
    await recordEyes(page);
    // The eyes keep no animation of their own: between blinks the page has nothing to draw.
    expect(await page.evaluate(() => document.querySelector("#s-eyes .msprite")!.getAnimations({ subtree: true }).length)).toBe(0);

    await page.clock.runFor(3 * 3400);
    const seen = await changes(page);
    expect(seen.map(([, shut]) => shut)).toEqual([true, false, true, false, true, false]);
    const at = seen.map(([time]) => time - seen[0][0]);
    expect(at).toEqual([0, 120, 3400, 3520, 6800, 6920]);
    expect(await eyes(page)).toEqual(["visible", "hidden"]);

    await visibility(page, "hidden");
    const paused = () =>
      page.evaluate(() => [
        document.documentElement.hasAttribute("data-page-hidden"),
        getComputedStyle(document.querySelector("#s-sleep .manim")!).animationPlayState,
      ]);
    expect(await paused()).toEqual([true, "paused"]);
    // The sleeping buddy's breath takes no step while hidden.
    const breath = () => page.evaluate(() => document.querySelector("#s-sleep .manim")!.getAnimations()[0].currentTime);
    const held = await breath();
    await page.clock.runFor(3 * 3400);
    expect(await changes(page)).toEqual([]);
    expect(await breath()).toBe(held);
    expect(await eyes(page)).toEqual(["visible", "hidden"]);

    await visibility(page, "visible");
    expect(await paused()).toEqual([false, "running"]);
    const shown = await page.evaluate(() => Date.now());
    await page.clock.runFor(3400);
    expect(await breath()).not.toBe(held);
    expect(await changes(page)).toEqual([
      [shown + 3280, true],
      [shown + 3400, false],
    ]);
  });

  it("rests while the sprite is out of view and blinks again once it is back", async () => {
    const { page } = await draw([{ id: "s-eyes", theme: "mic", pose: "talk", look: PLAIN }], [], {
      reducedMotion: "no-preference",
      pausedClock: true,
    });
    await recordEyes(page);
    // Into a blink, so that leaving the view must open the eyes.
    while (!(await page.evaluate(() => document.querySelector("#s-eyes .msprite")!.classList.contains("mshut")))) {
      await page.clock.runFor(40);
    }
    await changes(page);

    await inView(page, false);
    expect(await eyes(page)).toEqual(["visible", "hidden"]);
    expect((await changes(page)).map(([, shut]) => shut)).toEqual([false]);
    await page.clock.runFor(3 * 3400);
    expect(await changes(page)).toEqual([]);

    await inView(page, true);
    const back = await page.evaluate(() => Date.now());
    await page.clock.runFor(3400);
    expect(await changes(page)).toEqual([
      [back + 3280, true],
      [back + 3400, false],
    ]);
  });
});

describe("the pip bar", () => {
  it("lights the words said, marks the newest and shows the heard ones pending", async () => {
    const pips: PipCase[] = [
      { id: "p-mic", theme: "mic", mode: "live", on: 3, pending: 2, pop: 3 },
      { id: "p-classic", theme: "classic", mode: "live", on: 1, pending: 0, pop: 1 },
    ];
    const { page } = await draw([], pips, { colorScheme: "light" });
    const states = await page.evaluate(() =>
      [...document.querySelectorAll("#gallery > div")].map((host) => ({
        shapes: [...host.querySelectorAll(".pip")].map((pip) => pip.tagName),
        classes: [...host.querySelectorAll(".pip")].map((pip) => pip.getAttribute("class")),
        fill: getComputedStyle(host.querySelector(".pip.on")!).fill,
      })),
    );
    expect(states[0].classes).toEqual([
      "pip pip0 on", "pip pip1 on", "pip pip2 on pop", "pip pip3 pending", "pip pip4 pending",
      "pip pip5 off", "pip pip6 off", "pip pip7 off",
    ]);
    expect(states[0].fill).toBe("rgb(212, 53, 127)");
    expect(states[1].shapes).toEqual(Array(8).fill("circle"));
  });

  it("lights the working pips one by one at their times, with nothing running between them", async () => {
    const { page } = await draw([], [{ id: "p-work", theme: "mic", mode: "work" }], { reducedMotion: "no-preference", pausedClock: true });
    // A pip is lit once it no longer shows the pale accent all pips wait in.
    const pale = await page.evaluate(() => getComputedStyle(document.querySelector("#p-work .pip")!).fill);
    const read = () =>
      page.evaluate((waiting) => {
        const bar = document.querySelector("#p-work .mpips")!;
        return {
          lit: [...bar.querySelectorAll(".pip")].filter((pip) => getComputedStyle(pip).fill !== waiting).length,
          running: bar.getAnimations({ subtree: true }).some((animation) => animation.playState === "running"),
        };
      }, pale);
    const seen: number[] = [];
    let at = 0;
    for (const next of [119, 120, 299, 300, 2699, 2700]) {
      await page.clock.runFor(next - at);
      at = next;
      const { lit, running } = await read();
      expect(running, `at ${at} ms`).toBe(false);
      seen.push(lit);
    }
    expect(seen).toEqual([0, 1, 1, 2, 6, 7]);
  });

  it("lifts the newest pip by a cell for 120 ms, then sets it down", async () => {
    const { page } = await draw([], [{ id: "p-mic", theme: "mic", mode: "live", on: 3, pending: 0, pop: 3 }], {
      reducedMotion: "no-preference",
      pausedClock: true,
    });
    const lift = () => page.locator("#p-mic .pip.pop").evaluate((pip) => getComputedStyle(pip).transform);
    expect(await lift()).toBe("matrix(1, 0, 0, 1, 0, -1)");
    await page.clock.runFor(119);
    expect(await lift()).toBe("matrix(1, 0, 0, 1, 0, -1)");
    await page.clock.runFor(1);
    expect(await lift()).toBe("none");
  });
});
