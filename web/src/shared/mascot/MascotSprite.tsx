// The one drawing of the capsule buddy: the sprite rows as one path per colour code inside a
// 17 × 12 stage, coloured only by the style sheet (assets/mascot.css).
import { createContext, useCallback, useContext, useInsertionEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from "react";
import type { MascotStyle } from "../ipc/types";
import {
  EFFECTS,
  POLISH_SPARK,
  POSES,
  THINKING_DOTS,
  type EffectName,
  type MouthName,
  type PoseName,
} from "./art";
import { usePageVisible } from "../hooks";
import { useBlink } from "./blink";
import { colourOf, spriteModel } from "./look";
import { accessoryLayers, effectPaths, eyePaths, glyphPaths, mouthPaths, type CodePaths } from "./paths";
import { compiledMove, insertMoveStyle, type CompiledMove } from "./moves/compile";
import { spriteLayers, type LayerPlace, type SpriteLayer } from "./moves/layers";
import { stepAnimations } from "./steps";
import type { PlayingMove } from "./moves/types";
import { cellSize, nextLevelStep, type LevelStep } from "./voice";

/** The page zoom the sprite snaps its cells to: 1.3 in the overlay page, 1 elsewhere. */
export const MascotZoom = createContext(1);

export interface MascotSpriteProps {
  theme: string;
  look: MascotStyle;
  pose: PoseName;
  /** Replaces the pose's mouth (the talking mouth). */
  mouth?: MouthName;
  /** Replaces the pose's effect; "none" removes it. */
  effect?: EffectName | "none";
  /** Cells the whole sprite is lifted. */
  hop?: number;
  /** The thinking dots end in a sparkle. */
  polishing?: boolean;
  /** Nominal cell size in px. */
  scale?: number;
  /** Every colour in the off grey: a move not seen yet. */
  silhouette?: boolean;
  /** Drawn at rest: no blink and no animation of its pose, effect or move. */
  still?: boolean;
  /** A move to play; the sprite starts afresh for every new `seq`. */
  move?: PlayingMove | null;
  /** The voice level, for moves that follow it. */
  level?: number;
  /** The level step of such moves when the caller keeps it; `level` is then unused. */
  levelStep?: number;
  /** Receives the sprite's element, for a caller that follows the voice without a render. */
  spriteRef?: RefObject<HTMLDivElement | null>;
}

const bodyCache = new Map<string, CodePaths>();

function bodyPaths(rows: readonly string[]): CodePaths {
  const key = rows.join("/");
  let paths = bodyCache.get(key);
  if (paths === undefined) {
    paths = glyphPaths(rows, [0, 0], "obshcae123456");
    bodyCache.set(key, paths);
  }
  return paths;
}

function Paths({ paths, className }: { paths: CodePaths; className?: string }) {
  return paths.map(([code, d]) => <path key={code} className={className ? `${className} m-${code}` : `m-${code}`} d={d} />);
}

function Effect({ effect, polishing }: { effect: EffectName; polishing: boolean }) {
  if (effect !== "dots") {
    const art = EFFECTS[effect];
    return <Paths paths={effectPaths(effect, art)} />;
  }
  return THINKING_DOTS.map(([x, y], i) =>
    polishing && i === 2 ? (
      <g key="spark" className="d3">
        <Paths paths={effectPaths("polish", POLISH_SPARK)} />
      </g>
    ) : (
      <path key={x} className={`d${i + 1} m-a`} d={`M${x} ${y}h1v1h-1z`} />
    ),
  );
}

function MoveLayers({ layers, place }: { layers: readonly SpriteLayer[]; place: LayerPlace }) {
  return layers
    .filter((layer) => layer.place === place)
    .map((layer) => (
      <g key={layer.k} className={`ml ml${layer.k}`}>
        <Paths paths={layer.paths} className={place === "frame" ? "mb" : undefined} />
      </g>
    ));
}

const RESTING_STEP: LevelStep = { step: 0, at: Number.NEGATIVE_INFINITY };

/** The level step of a move that follows the voice: it rises at once and falls slowly. */
function useLevelStep(follows: boolean, level: number): number {
  const [state, setState] = useState({ level: Number.NaN, step: RESTING_STEP });
  if (follows && level !== state.level) {
    setState({ level, step: nextLevelStep(state.step, level, Date.now()) });
  }
  return state.step.step;
}

export function MascotSprite(props: MascotSpriteProps) {
  return <Sprite key={props.move?.seq ?? -1} {...props} />;
}

function Sprite(props: MascotSpriteProps) {
  const { theme, look, pose: poseName, hop = 0, polishing = false, scale = 2, silhouette = false, still = false, move = null, level = 0 } = props;
  const zoom = useContext(MascotZoom);
  const pose = POSES[poseName] ?? POSES.neutral;
  const model = useMemo(() => spriteModel(theme, look), [theme, look]);
  const layers = useMemo(() => accessoryLayers(look.accessories, model.anchors), [look.accessories, model.anchors]);
  const eyes = model.anchors.eyes;
  const effect = props.effect ?? pose.effect;
  const cell = cellSize(scale, zoom, typeof window === "undefined" ? 1 : window.devicePixelRatio);
  const body = colourOf(look.body);
  const accent = colourOf(look.accent);
  const compiled: CompiledMove | null = move ? compiledMove(move.id) : null;
  const calm = move?.calm ?? false;
  const moveLayers = useMemo(() => (compiled ? spriteLayers(model, compiled, calm) : []), [model, compiled, calm]);
  const ownStep = useLevelStep((compiled?.followsLevel ?? false) && props.levelStep === undefined, level);
  const levelStep = props.levelStep ?? ownStep;
  useInsertionEffect(() => {
    if (compiled) insertMoveStyle(compiled);
  }, [compiled]);
  const asleep = "asleep" in pose;
  const blink = "blink" in pose;
  const root = useRef<HTMLDivElement>(null);
  useBlink(root, blink && !still);
  const { spriteRef } = props;
  const setRoot = useCallback(
    (element: HTMLDivElement | null) => {
      root.current = element;
      if (spriteRef) spriteRef.current = element;
    },
    [spriteRef],
  );

  const classes = ["msprite", `t-${model.kind}`, `p-${poseName}`];
  if (asleep) classes.push("asleep");
  if (blink) classes.push("blink");
  if (body) classes.push("recolor");
  if (accent) classes.push("recolor-a");
  if (silhouette) classes.push("msil");
  if (still) classes.push("mstill");
  if (compiled && move) {
    classes.push("acting", compiled.class);
    if (move.calm) classes.push("mcalm");
    if (move.loop) classes.push("mloop");
  }

  // What the sprite's classes and effect start is stepped by a timer before it is drawn; the
  // steps rest while the page is hidden and go on from there once it shows again.
  const animated = `${classes.join(" ")} ${effect} ${polishing}`;
  const visible = usePageVisible();
  useLayoutEffect(() => (!visible || root.current === null ? undefined : stepAnimations(root.current)), [animated, visible]);

  const style: Record<string, string | number> = {
    "--cell": `${cell}px`,
    "--peek": 10 - eyes[1],
    width: `${17 * cell}px`,
    height: `${12 * cell}px`,
  };
  if (body) Object.assign(style, { "--uo": body.o, "--ub": body.b, "--us": body.s, "--uh": body.h });
  if (accent) style["--ua"] = accent.l;

  return (
    <div ref={setRoot} className={classes.join(" ")} style={style as CSSProperties} data-lv={compiled?.followsLevel ? levelStep : undefined}>
      <div className="mhop" style={hop ? { transform: `translateY(${-hop * cell}px)` } : undefined}>
        <div className="manim">
          <svg className="mstage" viewBox="0 0 17 12" width={17 * cell} height={12 * cell} shapeRendering="crispEdges" overflow="visible">
            <svg className="mbox" x={0} y={-4} width={12} height={16} viewBox="0 -4 12 16" overflow="hidden">
              <g className="mbody">
                <g className="mbb">
                  <Paths paths={bodyPaths(model.rows)} className="mb" />
                </g>
                <MoveLayers layers={moveLayers} place="frame" />
                <g className="mo">
                  <Paths paths={mouthPaths(props.mouth ?? pose.mouth, eyes)} />
                </g>
                <MoveLayers layers={moveLayers} place="mouth" />
                <g className="mpe">
                  <g className="eo">
                    <Paths paths={eyePaths(pose.eyes, eyes)} />
                  </g>
                  {blink && (
                    <g className="ec">
                      <Paths paths={eyePaths("closed", eyes)} />
                    </g>
                  )}
                </g>
                <MoveLayers layers={moveLayers} place="eyes" />
                {layers.map((layer) => (
                  <g key={layer.slot} className={`macc macc-${layer.slot}`}>
                    <Paths paths={layer.paths} />
                  </g>
                ))}
                <MoveLayers layers={moveLayers} place="box" />
              </g>
            </svg>
            {moveLayers.some((layer) => layer.place === "free") && (
              <g className="mfree">
                <MoveLayers layers={moveLayers} place="free" />
              </g>
            )}
            {effect !== "none" && (
              <g className={`mfx fx-${effect}`}>
                <Effect effect={effect} polishing={polishing} />
              </g>
            )}
            <MoveLayers layers={moveLayers} place="lane" />
          </svg>
        </div>
      </div>
    </div>
  );
}
