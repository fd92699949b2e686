// A miniature capsule in the capsule's own styles: asleep, waking, listening, polishing and
// pasted, so the user sees the buddy where it will live before saving anything.
import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle } from "../../../shared/ipc/types";
import { THEME_EMOJI, type MouthName, type PoseName } from "../../../shared/mascot/art";
import { displayName, pageAccentStyle } from "../../../shared/mascot/look";
import { MascotSprite } from "../../../shared/mascot/MascotSprite";
import { PipBar } from "../../../shared/mascot/PipBar";
import { hopFromLevel } from "../../../shared/mascot/voice";
import { ARMING_HEIGHT, BarRow, barHeight } from "../../../overlay/capsule/bars";

export type PreviewFrame = "sleep" | "wake" | "talk" | "think" | "done";

export const PREVIEW_FRAMES: readonly PreviewFrame[] = ["sleep", "wake", "talk", "think", "done"];
export const PREVIEW_TICK_MS = 100;
export const PREVIEW_STEPS = 11;
export const STILL_STEP = 6;

const DONE_WORDS = 12;

export interface CapsulePreviewProps {
  theme: string;
  look: MascotStyle;
  frame: PreviewFrame;
  step: number;
  cycle: number;
  mouth?: MouthName;
  bare?: boolean;
  chip?: boolean;
}

function talkingMouthAt(level: number): MouthName {
  return level >= 0.4 ? "wide" : level >= 0.12 ? "open" : "closed";
}

export function CapsulePreview({ theme, look, frame, step, cycle, mouth, bare = false, chip = false }: CapsulePreviewProps) {
  const { t } = useTranslation();
  const classic = theme === "classic";
  const ready = frame !== "sleep";
  const wide = frame === "talk" || frame === "think" || frame === "done";
  const level = frame === "talk" ? 0.3 + 0.3 * Math.sin(1.3 * step) : 0;
  const barsShown = ready && frame !== "think" && frame !== "done";
  const bars = Array.from({ length: 9 }, (_, i) => (barsShown ? 0.25 + 0.25 * Math.sin(0.9 * step + 0.8 * i) : 0));
  const name = displayName(theme, look, t);

  let left: ReactNode;
  if (classic) {
    left = frame === "think" ? <span className="capsule-spinner" /> : <span className={`capsule-dot${ready ? " on" : ""}`} />;
  } else {
    const pose: PoseName = frame === "done" ? "yay" : frame;
    const talking = frame === "talk";
    left = (
      <MascotSprite
        key={`${frame}-${cycle}`}
        theme={theme}
        look={look}
        pose={pose}
        polishing={frame === "think"}
        mouth={talking ? (mouth ?? talkingMouthAt(level)) : undefined}
        hop={talking ? hopFromLevel(level) : 0}
      />
    );
  }

  const barRow = <BarRow ready={ready} heights={bars.map((bar) => (ready ? barHeight(bar, !classic) : ARMING_HEIGHT))} />;
  let middle: ReactNode = barRow;
  if (frame === "think") {
    middle = (
      <span className="capsule-work">
        <span className="capsule-label">{t("overlay.processing")}</span>
        {!classic && <PipBar key={`w-${cycle}`} theme={theme} mode="work" />}
      </span>
    );
  } else if (frame === "done") {
    const words = t("overlay.doneWords_other", { count: DONE_WORDS });
    const emoji = THEME_EMOJI[classic ? "classic" : (theme as keyof typeof THEME_EMOJI)]?.emoji.at(-1) ?? "";
    middle = (
      <span className="capsule-work">
        <span className="capsule-label buddy-done-label">{classic ? words : `${name} ${words} ${emoji}`}</span>
        {!classic && <PipBar key={`d-${cycle}`} theme={theme} mode="done" />}
      </span>
    );
  } else if (frame === "talk") {
    const pending = step < 10 ? 2 : 0;
    const pop = Math.floor(0.8 * step);
    middle = (
      <span className="capsule-work">
        {barRow}
        {!classic && <PipBar key={`l-${cycle}`} theme={theme} mode="live" on={Math.min(pop, 8 - pending)} pending={pending} pop={pop} />}
      </span>
    );
  }

  const attrs: Record<string, string> = { "data-buddy": String(!classic), "data-compact": "true" };
  if (wide) attrs["data-state"] = "working";
  if (frame === "wake" && !classic) attrs["data-flash"] = "ready-flash";
  if (chip) attrs["data-chip"] = "true";
  return (
    <figure className="buddy-preview" data-frame={frame}>
      <div className="capsule-stage buddy-preview-stage" data-mascot={theme} style={pageAccentStyle(theme, look) as CSSProperties}>
        <div className="capsule-card" {...attrs}>
          <div className="capsule-base">
            {left}
            {middle}
            {chip ? (
              <span className="capsule-btn capsule-copy" aria-hidden="true">
                {t("overlay.copy")}
              </span>
            ) : (
              <span className="capsule-btn-space" />
            )}
          </div>
        </div>
      </div>
      {!bare && <figcaption className="buddy-preview-caption">{t(`settings.mascot.preview.${frame}`)}</figcaption>}
    </figure>
  );
}

/** A counter rising every 100 ms while `running` and the document shows. */
export function useTicker(running: boolean): number {
  const [n, setN] = useState(0);
  const [visible, setVisible] = useState(() => !document.hidden);
  useEffect(() => {
    const follow = () => setVisible(!document.hidden);
    document.addEventListener("visibilitychange", follow);
    return () => document.removeEventListener("visibilitychange", follow);
  }, []);
  useEffect(() => {
    if (!running || !visible) return;
    const timer = setInterval(() => setN((count) => count + 1), PREVIEW_TICK_MS);
    return () => clearInterval(timer);
  }, [running, visible]);
  return n;
}

/** The looping preview of the section: each frame 1.1 s; every frame side by side under reduced motion. */
export function PreviewLoop({ theme, look, reduced }: { theme: string; look: MascotStyle; reduced: boolean }) {
  const frames = theme === "classic" ? PREVIEW_FRAMES.slice(0, 4) : PREVIEW_FRAMES;
  const n = useTicker(!reduced);
  if (reduced) {
    return (
      <div className="buddy-preview-row" data-still="true">
        {frames.map((frame) => (
          <CapsulePreview key={frame} theme={theme} look={look} frame={frame} step={STILL_STEP} cycle={0} />
        ))}
      </div>
    );
  }
  const cycle = Math.floor(n / PREVIEW_STEPS);
  return (
    <div className="buddy-preview-row">
      <CapsulePreview theme={theme} look={look} frame={frames[cycle % frames.length]} step={n % PREVIEW_STEPS} cycle={cycle} />
    </div>
  );
}
