// Test entries (the buddy's gallery, the move benchmark) bundled on their own with React, put
// on the page by a test: the policy allows no inline script, and the shipped pages draw no gallery.
import { resolve } from "node:path";
import { build } from "vite";
import { OVERLAY_PAGE, type OpenOptions, type OpenedPage, type PageHarness } from "../../harness";
import type { PipCase, SpriteCase } from "./gallery-entry";

export function bundleGallery(): Promise<string> {
  return bundleScript(resolve(import.meta.dirname, "gallery-entry.tsx"));
}

/** A test entry and what it imports, as one classic script. */
export async function bundleScript(entry: string): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: "silent",
    mode: "production",
    oxc: { jsx: { runtime: "automatic", development: false } },
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      lib: { entry, formats: ["iife"], name: "mirnTestEntry" },
    },
  });
  const result = Array.isArray(output) ? output[0] : output;
  return (result as { output: { code: string }[] }).output[0].code;
}

/** Opens the overlay page and draws the gallery's sprites and pip bars on it. */
export async function drawGallery(
  harness: PageHarness,
  gallery: string,
  sprites: SpriteCase[],
  pips: PipCase[] = [],
  options: OpenOptions = {},
): Promise<OpenedPage> {
  const opened = await harness.open(OVERLAY_PAGE, options);
  await opened.page.evaluate(gallery);
  await opened.page.evaluate(([s, p]) => {
    (window as unknown as { __drawMascots: (s: unknown, p: unknown) => void }).__drawMascots(s, p);
  }, [sprites, pips] as const);
  await opened.page.locator("#gallery > div").nth(sprites.length + pips.length - 1).waitFor({ state: "attached" });
  return opened;
}
