// Every move played by the buddy in Chromium under the production policy: as step-wise
// animations, and as still frames when the system asks for reduced motion.
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { MascotStyle } from "../../src/shared/ipc/types";
import { spriteModel } from "../../src/shared/mascot/look";
import { ALL_MOVES, moveEntry, poseOfMove } from "../../src/shared/mascot/moves/catalogue";
import { compiledMove, type CompiledMove } from "../../src/shared/mascot/moves/compile";
import { spriteLayers } from "../../src/shared/mascot/moves/layers";
import { PageHarness } from "../harness";
import { bundleGallery, drawGallery } from "./mascot/bundle";
import type { SpriteCase } from "./mascot/gallery-entry";

const harness = new PageHarness();
let gallery: string;

beforeAll(async () => {
  [gallery] = await Promise.all([bundleGallery(), harness.start()]);
}, 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const PLAIN: MascotStyle = { body: "", accent: "", accessories: ["hat", "glasses"], name: "", pixels: [], face: [2, 4] };
const DRAWN: MascotStyle = {
  ...PLAIN,
  accessories: [],
  pixels: Array.from({ length: 12 }, (_, y) => (y >= 2 && y <= 11 ? ".obbbbbbbbo." : "............")),
  face: [3, 5],
};

/** Shared moves on the mic and on a drawing; signature moves on their own theme. */
function moveCases(calm: boolean): SpriteCase[] {
  return ALL_MOVES.flatMap((move) =>
    (move.only ? [move.only] : ["mic", "custom"]).map((theme) => ({
      id: `m-${theme}-${move.id}`,
      theme,
      look: theme === "custom" ? DRAWN : PLAIN,
      pose: poseOfMove(move),
      move: { id: move.id, seq: 1, calm, loop: false },
    })),
  );
}

const compiled = (id: string) => compiledMove(id) as CompiledMove;
const themeOf = (caseId: string) => caseId.split("-")[1];

type Played = { classes: string; layers: number; animations: string[]; shownLayers: number; style: Record<string, string> };

function readMoves(page: Page): Promise<Record<string, Played>> {
  return page.evaluate(() => {
    const read: Record<string, Played> = {};
    for (const host of document.querySelectorAll<HTMLElement>("#gallery > div")) {
      const sprite = host.querySelector<HTMLElement>(".msprite")!;
      const opacity = (selector: string) => {
        const element = sprite.querySelector(selector);
        return element ? getComputedStyle(element).opacity : "";
      };
      const layers = [...sprite.querySelectorAll(".ml")];
      read[host.id] = {
        classes: sprite.className,
        layers: layers.length,
        shownLayers: layers.filter((g) => getComputedStyle(g).opacity === "1" && getComputedStyle(g).visibility === "visible").length,
        animations: sprite.getAnimations({ subtree: true }).map((a) => (a as CSSAnimation).animationName),
        style: { pe: opacity(".mpe"), mo: opacity(".mo"), mb: opacity(".mbb .mb"), head: opacity(".macc-head"), fx: sprite.querySelector(".mfx") ? getComputedStyle(sprite.querySelector(".mfx")!).visibility : "" },
      };
    }
    return read;
  });
}

/** Where a part of a sprite is, in cells from the sprite's top-left, with its animations held at `ms`. */
function partAt(page: Page, caseId: string, selector: string, ms: number): Promise<[number, number, number, number]> {
  return page.evaluate(
    ([id, part, time]) => {
      const sprite = document.querySelector<HTMLElement>(`#${id} .msprite`)!;
      for (const animation of sprite.getAnimations({ subtree: true })) {
        animation.pause();
        animation.currentTime = time;
      }
      const box = sprite.getBoundingClientRect();
      const cell = box.height / 12;
      const rect = sprite.querySelector(part)!.getBoundingClientRect();
      const round = (v: number) => Math.round((v / cell) * 10) / 10;
      return [round(rect.left - box.left), round(rect.top - box.top), round(rect.right - box.left), round(rect.bottom - box.top)] as [number, number, number, number];
    },
    [caseId, selector, ms] as const,
  );
}

describe("the buddy's moves", () => {
  it("plays every move as its own step animations with its layers, adding each move's style once", async () => {
    const cases = moveCases(false);
    cases.push(
      { id: "m-vu0", theme: "mic", look: PLAIN, pose: "talk", move: { id: "mic-vu", seq: 1, calm: false, loop: false }, level: 0 },
      { id: "m-vu8", theme: "mic", look: PLAIN, pose: "talk", move: { id: "mic-vu", seq: 1, calm: false, loop: false }, level: 0.6 },
    );
    const { page } = await drawGallery(harness, gallery, cases, [], { reducedMotion: "no-preference" });
    const played = await readMoves(page);
    for (const { id, theme, look, move } of cases) {
      const c = compiled(move!.id);
      const sprite = played[id];
      expect(sprite.classes, id).toContain(`acting ${c.class}`);
      expect(sprite.layers, id).toBe(spriteLayers(spriteModel(theme, look), c, false).length);
      expect(sprite.animations.filter((name) => name.startsWith(`${c.class}-`)).length, id).toBeGreaterThan(0);
    }
    const styles = await page.evaluate(() => document.querySelectorAll("style[data-move]").length);
    expect(styles).toBe(ALL_MOVES.length);
    expect([played["m-vu0"].shownLayers, played["m-vu8"].shownLayers]).toEqual([0, 8]);
  }, 90_000);

  it("moves the whole buddy by cells, turns the body about its centre and sinks it to a peek", async () => {
    const cases = moveCases(false).filter((c) => ["m-mic-double-hop", "m-mic-undo-rewind", "m-mic-peek", "m-mic-wake-slide"].includes(c.id));
    const { page } = await drawGallery(harness, gallery, cases, [], { reducedMotion: "no-preference" });
    // double-hop at 80 ms: two cells up.
    expect((await partAt(page, "m-mic-double-hop", ".manim", 80))[1]).toBe(-2);
    // undo-rewind at 150 ms: a quarter turn back, still inside its own 12 × 12 cells.
    const turned = await partAt(page, "m-mic-undo-rewind", ".mbody", 150);
    expect(turned).toEqual([0, 0, 12, 12]);
    // peek at 300 ms: sunk until only the eyes (row 3) show: 7 cells down.
    expect((await partAt(page, "m-mic-peek", ".mbody", 300))[1]).toBe(7);
    // wake-slide: from six cells left back to its place, then rest.
    expect((await partAt(page, "m-mic-wake-slide", ".mbody", 50))[0]).toBe(-6);
    expect((await partAt(page, "m-mic-wake-slide", ".mbody", 450))[0]).toBe(0);
  });

  it("takes a move's steps at their times, with nothing running between two steps", async () => {
    const cases = moveCases(false).filter((c) => c.id === "m-mic-double-hop");
    const { page } = await drawGallery(harness, gallery, cases, [], { reducedMotion: "no-preference", pausedClock: true });
    // The buddy's lift in cells, and whether any of its animations runs on its own.
    const read = () =>
      page.evaluate(() => {
        const sprite = document.querySelector<HTMLElement>("#m-mic-double-hop .msprite")!;
        const cell = sprite.getBoundingClientRect().height / 12;
        const lift = Math.round((sprite.querySelector(".manim")!.getBoundingClientRect().top - sprite.getBoundingClientRect().top) / cell);
        return { lift, running: sprite.getAnimations({ subtree: true }).some((animation) => animation.playState === "running") };
      });
    const seen: number[] = [];
    let at = 0;
    for (const next of [74, 75, 149, 150, 225, 375, 450, 525, 600, 800]) {
      await page.clock.runFor(next - at);
      at = next;
      const { lift, running } = await read();
      expect(running, `at ${at} ms`).toBe(false);
      seen.push(lift);
    }
    expect(seen).toEqual([-1, -2, -2, -1, 0, -1, -2, -1, 0, 0]);
  });

  it("shows still frames without animation under reduced motion", async () => {
    const cases = moveCases(true);
    const { page } = await drawGallery(harness, gallery, cases, [], { reducedMotion: "reduce" });
    expect(await page.evaluate(() => document.getAnimations().length)).toBe(0);
    const played = await readMoves(page);
    for (const { id, theme, look, move } of cases) {
      const c = compiled(move!.id);
      const still = c.move.still;
      const sprite = played[id];
      expect(sprite.classes, id).toContain(`acting ${c.class} mcalm`);
      const expected = spriteLayers(spriteModel(theme, look), c, true).length;
      expect([sprite.layers, sprite.shownLayers], id).toEqual([expected, expected]);
      expect(sprite.style.pe, id).toBe(still.eyes && still.eyes !== "base" ? "0" : "1");
      expect(sprite.style.mo, id).toBe(still.mouth && still.mouth !== "base" ? "0" : "1");
      if (themeOf(id) === "mic" && !moveEntry(move!.id)!.move.only) {
        const worn = still.fx?.some((stamp) => stamp.wear === "head");
        expect(sprite.style.head, id).toBe(worn ? "0" : "1");
      }
    }
    expect(played["m-ghost-ghost-invisible"].style.mb).toBe("0.5");
    expect(played["m-mic-partyhat"].style.head).toBe("0");
    expect(played["m-mic-gear"].style.fx).toBe("hidden");
  }, 90_000);
});
