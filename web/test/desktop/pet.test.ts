// The walking pet on a composited desktop (openbox and xcompmgr), as a person sees it: the
// character alone, the desktop showing through its window everywhere else, one frame of its
// strip at a time.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell, type Pixels, type XClient } from "../shell";

const SHOTS = process.env.MIRN_SHOTS ?? join(tmpdir(), "mirn-desktop-shots");

/** The pixels of the window and a band of the desktop on either side of it. */
const BAND = 4;
const SCREEN_WIDTH = 1280;

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({
    desktop: "composited",
    // The photo pet onboarding offers, in the look it gives it.
    settings: { pet_roam: { enabled: true, character: "real-orange", style: "chibi", buddy: true } },
  });
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

/** Resolves with check()'s first truthy answer, asking again while the machine works on. */
async function until<T>(check: () => T | undefined | false | Promise<T | undefined | false>): Promise<T> {
  for (;;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const same = (a: number[], b: number[]) => a.every((value, i) => Math.abs(value - b[i]) <= 2);

// The pet's window, what the screen shows there and the desktop's colour beside it, read
// while the window stood still. The pet walks along the screen's edges: the band lies on
// the side of the window that is on the screen.
async function stillPicture(): Promise<{ window: XClient; inside: Pixels; desktop: number[] }> {
  for (;;) {
    const before = shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_UTILITY"));
    if (before) {
      const left = before.x >= BAND;
      const area = { x: left ? before.x - BAND : before.x, y: before.y, width: before.width + BAND, height: before.height };
      const pixels = shell.pixels(area);
      const after = shell.clients().find((client) => client.id === before.id);
      if (after && after.x === before.x && after.y === before.y && after.width === before.width && (left || before.x + area.width <= SCREEN_WIDTH)) {
        return {
          window: before,
          inside: pixels.map((row) => (left ? row.slice(BAND) : row.slice(0, -BAND))),
          desktop: left ? pixels[0][0] : pixels[0].at(-1)!,
        };
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

it("draws one frame of the character on a window the desktop shows through", async () => {
  // Nothing but the desktop stands behind the pet: the main window goes out of the way.
  const main = await until(() => shell.clients().find((client) => client.viewable && client.type.includes("_NET_WM_WINDOW_TYPE_NORMAL")));
  shell.iconify(main.id);
  await until(() => !shell.clients().find((client) => client.id === main.id && client.viewable));
  // The pet comes out a minute after the program starts: the test's time limit bounds this
  // wait, not the limit of one script.
  await until(() => shell.script<boolean>(`return document.querySelector(".pet-stage .preal") !== null;`, "recording_overlay"));
  // The page has the strip and has drawn it.
  await shell.script(
    `const strip = await until(() => document.querySelector(".pet-stage .preal"));
     const url = getComputedStyle(strip).backgroundImage.slice(5, -2);
     const image = new Image();
     image.src = url;
     await image.decode();
     await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
     return null;`,
    "recording_overlay",
  );
  // The page has drawn the strip, but on a loaded machine the compositor can put that frame
  // on the screen a good while later: read again until the screen shows more than the
  // desktop there. The bound only limits a failure; the assertions then judge the last read.
  const limit = Date.now() + 60_000;
  let picture = await stillPicture();
  while (!picture.inside.some((row) => row.some((pixel) => !same(pixel, picture.desktop))) && Date.now() < limit) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    picture = await stillPicture();
  }
  const { window, inside, desktop } = picture;
  const around = (start: number, length: number, screen: number) => {
    const from = Math.max(0, start - 40);
    return [from, Math.min(screen, start + length + 40) - from];
  };
  const [x, width] = around(window.x, window.width, SCREEN_WIDTH);
  const [y, height] = around(window.y, window.height, 900);
  shell.screenshot(join(SHOTS, "pet.png"), { x, y, width, height });
  expect(window.depth).toBe(32);

  const corners = [inside[0][0], inside[0].at(-1)!, inside.at(-1)![0], inside.at(-1)!.at(-1)!];
  // Around the character the window shows the desktop behind it.
  expect(corners.every((pixel) => same(pixel, desktop)), `corners ${JSON.stringify(corners)} over ${JSON.stringify(desktop)}`).toBe(true);

  // The character: the columns where the window differs from the desktop form one figure,
  // not the strip's frames side by side.
  const drawn = inside[0].map((_, column) => inside.filter((row) => !same(row[column], desktop)).length > 2);
  const runs = drawn.filter((on, column) => on && !drawn[column - 1]).length;
  const figure = drawn.filter(Boolean).length;
  expect(figure, "the character's width in pixels").toBeGreaterThan(inside[0].length / 6);
  expect(runs, "separate figures side by side").toBeLessThanOrEqual(2);
});
