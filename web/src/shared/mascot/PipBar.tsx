// Eight pips beside the buddy: words said while listening, progress while working, a sweep
// when done. The style sheet (assets/mascot.css) colours and times them.
import { useContext, useEffect, useLayoutEffect, useRef } from "react";
import { PIP_DOT_RADIUS, PIP_SHAPES, THEME_EMOJI } from "./art";
import { MascotZoom } from "./MascotSprite";
import { stepAnimations } from "./steps";
import { cellSize, PIP_COUNT } from "./voice";

export type PipMode = "live" | "work" | "done";

export interface PipBarProps {
  theme: string;
  mode: PipMode;
  on?: number;
  pending?: number;
  /** Changes with each committed word so the newest pip jumps again. */
  pop?: number;
}

function shapePath(rows: readonly string[], x0: number): string {
  return rows
    .flatMap((row, y) => [...row].flatMap((c, x) => (c === "x" ? [`M${x0 + x} ${y}h1v1h-1z`] : [])))
    .join("");
}

function pipState(i: number, mode: PipMode, on: number, pending: number): string {
  if (mode !== "live") return "";
  return i < on ? "on" : i < on + pending ? "pending" : "off";
}

/** How long the newest pip stays lifted. */
const POP_MS = 120;

export function PipBar({ theme, mode, on = 0, pending = 0, pop = 0 }: PipBarProps) {
  const zoom = useContext(MascotZoom);
  const bar = useRef<SVGSVGElement>(null);
  // The lift is set down by a timer: an animation of a drawing's part has the page draw
  // every frame while it runs, where this draws twice.
  useEffect(() => {
    const lifted = bar.current?.querySelector(".pip.pop:not([data-settled])");
    if (!lifted) return;
    const timer = setTimeout(() => lifted.setAttribute("data-settled", ""), POP_MS);
    return () => clearTimeout(timer);
  }, [pop, on]);
  const shape = (Object.hasOwn(THEME_EMOJI, theme) ? THEME_EMOJI[theme as keyof typeof THEME_EMOJI] : THEME_EMOJI.mic).pip;
  const dot = shape === "dot";
  // The progress and the sweep light pip by pip: a timer takes their steps.
  useLayoutEffect(() => (bar.current === null ? undefined : stepAnimations(bar.current)), [mode, dot]);
  const cell = cellSize(2, zoom, typeof window === "undefined" ? 1 : window.devicePixelRatio);
  return (
    <svg
      ref={bar}
      className={`mpips mp-${mode}${dot ? " mp-dot" : ""}`}
      viewBox="0 0 47 4"
      width={47 * cell}
      height={4 * cell}
      shapeRendering={dot ? undefined : "crispEdges"}
      overflow="visible"
      aria-hidden="true"
    >
      {Array.from({ length: PIP_COUNT }, (_, i) => {
        const state = pipState(i, mode, on, pending);
        const popping = mode === "live" && !dot && i === on - 1;
        const className = ["pip", `pip${i}`, state, popping ? "pop" : ""].filter(Boolean).join(" ");
        const key = popping ? `pop-${pop}` : `pip-${i}`;
        return dot ? (
          <circle key={key} className={className} cx={6 * i + 2.5} cy={2} r={PIP_DOT_RADIUS} />
        ) : (
          <path key={key} className={className} d={shapePath(PIP_SHAPES[shape], 6 * i)} />
        );
      })}
      {mode === "done" && !dot && (
        <g className="mspark">
          <path className="msp1" d="M49 0h1v1h-1zM48 1h3v1h-3zM49 2h1v1h-1z" />
          <path className="msp2" d="M48 0h1v1h-1zM50 0h1v1h-1zM49 1h1v1h-1zM48 2h1v1h-1zM50 2h1v1h-1z" />
        </g>
      )}
    </svg>
  );
}
