// The user's own buddy, painted cell by cell. Every gesture is one undo step; the studio owns
// the drawing, the grid owns the tools and the undo history for as long as the studio is open.
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle } from "../../../../shared/ipc/types";
import { BASE_ANCHORS, BASE_DEFAULT_COLOURS, BASE_SPRITES, FIXED_COLOURS, GRID, THEME_PALETTES, type Point } from "../../../../shared/mascot/art";
import { colourOf, isBase } from "../../../../shared/mascot/look";
import { eyePaths, mouthPaths } from "../../../../shared/mascot/paths";
import { Button } from "../../../../shared/ui/Button";
import { ChoiceGroup } from "../../../../shared/ui/ChoiceGroup";
import {
  applyTool,
  flipped,
  fullRows,
  isEmpty,
  lineCells,
  PAINT_CODES,
  pushHistory,
  sameState,
  storedPixels,
  type DrawState,
  type Tool,
} from "./drawing";

const CELL = 18;
const TOOLS: readonly Tool[] = ["pencil", "eraser", "fill", "face"];

export type DrawCommit = { pixels: string[]; face: [number, number]; body?: string; accent?: string };

/** The colours a code is drawn in: the custom palette, recoloured with the look's colours. */
export function paintColour(code: string, look: Pick<MascotStyle, "body" | "accent">): string {
  const own = THEME_PALETTES.custom;
  const body = colourOf(look.body);
  switch (code) {
    case "o":
    case "b":
    case "s":
    case "h":
      return body ? body[code] : own[code];
    case "a":
      return colourOf(look.accent)?.l ?? own.a;
    case "c":
      return own.c;
    default:
      return FIXED_COLOURS[code as keyof typeof FIXED_COLOURS] ?? "transparent";
  }
}

export interface DrawingGridProps {
  look: MascotStyle;
  /** The base theme the "start from" button copies. */
  startBase: string;
  onCommit(change: DrawCommit): void;
}

export function DrawingGrid({ look, startBase, onCommit }: DrawingGridProps) {
  const { t } = useTranslation();
  const [tool, setTool] = useState<Tool>("pencil");
  const [paint, setPaint] = useState("b");
  const [mirror, setMirror] = useState(false);
  const [cursor, setCursor] = useState<Point>([5, 5]);
  const [focused, setFocused] = useState(false);
  const [started, setStarted] = useState(false);
  const [history, setHistory] = useState<DrawState[]>([]);
  const grid = useRef<HTMLDivElement>(null);
  // Pointer moves can outrun re-rendering: edits read the newest state from here.
  const current = useRef<DrawState>({ pixels: look.pixels, face: look.face });
  const snapshot = useRef<DrawState | null>(null);
  const stroke = useRef<Point | null>(null);
  useLayoutEffect(() => {
    current.current = { pixels: look.pixels, face: look.face };
  }, [look.pixels, look.face]);

  const empty = isEmpty(look.pixels);
  const rows = fullRows(look.pixels);

  const commit = (next: DrawState, colours?: { body: string; accent: string }) => {
    const now = current.current;
    if (sameState(now, next) && !colours) return;
    const taken = snapshot.current;
    if (taken !== null) {
      snapshot.current = null;
      setHistory((old) => pushHistory(old, taken));
    }
    current.current = next;
    const face: [number, number] = [next.face[0], next.face[1]];
    onCommit({ pixels: storedPixels(next.pixels), face, ...colours });
  };

  const applyAt = (cells: readonly Point[]) => {
    if (tool !== "face") setStarted(true);
    commit(applyTool(current.current, tool, paint, cells, mirror));
  };

  const withSnapshot = (edit: () => void) => {
    snapshot.current = current.current;
    edit();
    snapshot.current = null;
  };

  const undo = () => {
    const last = history.at(-1);
    if (last === undefined) return;
    setHistory(history.slice(0, -1));
    commit(last);
  };

  const startFrom = () => {
    const base = isBase(startBase) ? startBase : "mic";
    const [body, accent] = BASE_DEFAULT_COLOURS[base];
    setStarted(true);
    commit({ pixels: [...BASE_SPRITES[base]], face: BASE_ANCHORS[base].eyes }, { body: look.body || body, accent: look.accent || accent });
  };

  const cellAt = (event: PointerEvent): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    const clamp = (v: number) => Math.min(GRID - 1, Math.max(0, Math.floor(v)));
    return [clamp((event.clientX - box.left) / (box.width / GRID)), clamp((event.clientY - box.top) / (box.height / GRID))];
  };

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    grid.current?.focus();
    event.currentTarget.setPointerCapture(event.pointerId);
    const cell = cellAt(event);
    snapshot.current = current.current;
    setCursor(cell);
    applyAt([cell]);
    stroke.current = tool === "pencil" || tool === "eraser" ? cell : null;
  };
  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const from = stroke.current;
    if (from === null) return;
    const cell = cellAt(event);
    if (cell[0] === from[0] && cell[1] === from[1]) return;
    stroke.current = cell;
    setCursor(cell);
    applyAt(lineCells(from, cell).slice(1));
  };
  const endStroke = () => {
    stroke.current = null;
    snapshot.current = null;
  };

  const onGridKey = (event: KeyboardEvent) => {
    const moves: Record<string, Point> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const move = moves[event.key];
    if (move !== undefined) {
      event.preventDefault();
      setCursor(([x, y]) => [Math.min(GRID - 1, Math.max(0, x + move[0])), Math.min(GRID - 1, Math.max(0, y + move[1]))]);
    } else if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      withSnapshot(() => applyAt([cursor]));
    }
  };
  const onAreaKey = (event: KeyboardEvent) => {
    if ((event.metaKey || event.ctrlKey) && !event.shiftKey && event.key.toLowerCase() === "z") {
      event.preventDefault();
      undo();
    }
  };

  const chooseTool = (next: Tool) => setTool(next);
  const choosePaint = (code: string) => {
    setPaint(code);
    if (tool === "eraser" || tool === "face") setTool("pencil");
  };

  const eyes = eyePaths("open", look.face);
  const mouth = mouthPaths("open", look.face);
  return (
    <div className="buddy-draw" onKeyDown={onAreaKey}>
      <div className="buddy-draw-board">
        <div
          ref={grid}
          className="buddy-grid"
          role="application"
          tabIndex={0}
          aria-label={t("settings.mascot.draw.gridLabel", { x: cursor[0] + 1, y: cursor[1] + 1 })}
          data-tool={tool}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          onKeyDown={onGridKey}
        >
          <svg
            viewBox={`0 0 ${GRID} ${GRID}`}
            width={GRID * CELL}
            height={GRID * CELL}
            shapeRendering="crispEdges"
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endStroke}
            onPointerCancel={endStroke}
            onLostPointerCapture={endStroke}
          >
            <rect className="buddy-grid-ground" width={GRID} height={GRID} />
            {rows.flatMap((row, y) =>
              [...row].flatMap((code, x) =>
                code === "." ? [] : [<rect key={`${x},${y}`} data-cell={`${x},${y}`} data-code={code} x={x} y={y} width={1} height={1} fill={paintColour(code, look)} />],
              ),
            )}
            <g className="buddy-grid-face">
              {[...eyes, ...mouth].map(([code, d], i) => (
                <path key={`${code}${i}`} d={d} />
              ))}
            </g>
            <g className="buddy-grid-lines">
              {Array.from({ length: GRID - 1 }, (_, i) => (
                <path key={i} d={`M${i + 1} 0V${GRID}M0 ${i + 1}H${GRID}`} />
              ))}
            </g>
            {mirror && <path className="buddy-grid-mirror" d={`M${GRID / 2} 0V${GRID}`} />}
            {focused && <rect className="buddy-grid-cursor" x={cursor[0]} y={cursor[1]} width={1} height={1} />}
          </svg>
          {empty && !started && (
            <div className="buddy-grid-cover">
              <strong>{t("settings.mascot.draw.startTitle")}</strong>
              <span>{t("settings.mascot.draw.startHint")}</span>
              <Button size="sm" onClick={startFrom}>
                {t("settings.mascot.draw.startFrom", { name: t(`settings.mascot.options.${isBase(startBase) ? startBase : "mic"}`) })}
              </Button>
              <Button
                size="sm"
                variant="secondary"
                onClick={() => {
                  setStarted(true);
                  grid.current?.focus();
                }}
              >
                {t("settings.mascot.draw.startBlank")}
              </Button>
            </div>
          )}
        </div>
        <div className="buddy-tools" role="toolbar" aria-orientation="vertical" aria-label={t("settings.mascot.draw.toolsLabel")}>
          {TOOLS.map((id) => (
            <Button key={id} size="sm" variant="ghost" aria-pressed={tool === id} onClick={() => chooseTool(id)}>
              {t(`settings.mascot.draw.tools.${id}`)}
            </Button>
          ))}
          <Button size="sm" variant="ghost" aria-pressed={mirror} onClick={() => setMirror(!mirror)}>
            {t("settings.mascot.draw.tools.mirror")}
          </Button>
          <Button size="sm" variant="ghost" disabled={empty} onClick={() => withSnapshot(() => commit(flipped(current.current)))}>
            {t("settings.mascot.draw.tools.flip")}
          </Button>
          <Button size="sm" variant="ghost" disabled={history.length === 0} onClick={undo}>
            {t("settings.mascot.draw.tools.undo")}
          </Button>
          <Button
            size="sm"
            variant="ghost"
            disabled={empty}
            onClick={() =>
              withSnapshot(() => {
                setStarted(false);
                commit({ pixels: [], face: current.current.face });
              })
            }
          >
            {t("settings.mascot.draw.tools.clear")}
          </Button>
          {tool === "face" && <p className="buddy-hint">{t("settings.mascot.draw.faceHint")}</p>}
        </div>
      </div>
      <div className="buddy-paints">
        <ChoiceGroup
          label={t("settings.mascot.draw.swatchesLabel")}
          items={PAINT_CODES.map((code) => ({ id: code, label: t(`settings.mascot.draw.swatches.${code}`) }))}
          value={paint}
          onChange={choosePaint}
          renderItem={(item) => (
            <>
              <span className="buddy-swatch" style={{ background: paintColour(item.id, look) }} aria-hidden="true" />
              <span className="buddy-sr">{item.label}</span>
            </>
          )}
        />
      </div>
    </div>
  );
}
