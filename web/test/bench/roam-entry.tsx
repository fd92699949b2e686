// What the chooser benchmark runs inside Chromium; never shipped.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import i18n from "../../src/shared/i18n";
import { DEFAULT_LOOK } from "../../src/shared/mascot/look";
import { Chooser } from "../../src/main/sections/buddy/roam/Chooser";
import { PET_DEFAULTS } from "../../src/main/sections/buddy/petStatus";

const frame = () => new Promise((done) => requestAnimationFrame(() => done(null)));

function pictures(host: HTMLElement): HTMLElement[] {
  const found = [...host.querySelectorAll<HTMLElement>(".roam-breeds .preal, .roam-breeds .roam-thumb")];
  if (found.length !== 15) throw new Error(`${found.length} pictures instead of 15`);
  return found;
}

/** Resolves once every picture of the tab in `host` is decoded. */
async function decoded(host: HTMLElement): Promise<void> {
  await Promise.all(
    pictures(host).map((picture) => {
      const url = /url\("(.+)"\)/.exec(picture.style.backgroundImage)?.[1];
      if (!url) throw new Error("a picture without an image");
      const image = new Image();
      image.src = url;
      return image.decode();
    }),
  );
}

/** The page's script has run before the user opens the Buddy page: warm it on the cartoon tab. */
async function warm(): Promise<void> {
  await i18n.changeLanguage("th");
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  flushSync(() =>
    root.render(<Chooser record={{ ...PET_DEFAULTS, character: "cat0" }} breed={undefined} write={() => undefined} mascot="mic" look={DEFAULT_LOOK} />),
  );
  await frame();
  root.unmount();
  host.remove();
}

/**
 * The Cats tab drawn, then the Dogs tab: milliseconds to the first frame with all 15
 * pictures laid out (summed over both tabs), and to every picture decoded.
 */
async function thirtyPictures(style: string): Promise<{ drawn: number; decoded: number }> {
  const host = document.createElement("div");
  document.body.append(host);
  const record = { ...PET_DEFAULTS, character: "real-orange", style };
  let drawn = 0;
  let all = 0;
  const tab = async (show: () => void) => {
    const start = performance.now();
    flushSync(show);
    pictures(host);
    await frame();
    drawn += performance.now() - start;
    await decoded(host);
    all += performance.now() - start;
  };
  await tab(() =>
    createRoot(host).render(<Chooser record={record} breed="orange" write={() => undefined} mascot="mic" look={DEFAULT_LOOK} />),
  );
  await tab(() => [...host.querySelectorAll<HTMLButtonElement>("[role=tab]")][1].click());
  return { drawn, decoded: all };
}

(window as unknown as { __roamBench: object }).__roamBench = { warm, thirtyPictures };
