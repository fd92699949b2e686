// The roaming pet between dictations: the last render frame drawn in its corner of the
// overlay window, turned onto its wall, with its flag, heart, aura, apple and bubble; clicks,
// drags and bubble buttons go back to the pet thread, and a summon is confirmed once the pet
// is really on screen.
import { useEffect, useMemo, useRef, type CSSProperties, type KeyboardEvent, type PointerEvent, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { useEvent } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { plainEvents } from "../../shared/ipc/events";
import type { MascotStyle, PetRoamRender } from "../../shared/ipc/types";
import { poseOfMove } from "../../shared/mascot/moves/catalogue";
import type { Move } from "../../shared/mascot/moves/types";
import { MascotSprite } from "../../shared/mascot/MascotSprite";
import { breedOfCharacter, type StripPose } from "../../shared/pets/sprites";
import { StripPlayer } from "../../shared/pets/StripPlayer";
import { CAT_HEIGHT, CAT_LAYER_ORDER, CAT_VARIANTS, CAT_WIDTH, catPaths, catVariant } from "./cats";
import {
  bubblePlacement,
  buddyPose,
  drawnOnScreen,
  edgeTurn,
  frameLengths,
  moveKind,
  pickOwnPose,
  probeGeneration,
  realStrip,
  type Interest,
} from "./frame";
import type { RoamMovePicker } from "./moves";
import { stageShape, stripMask } from "./shape";

export interface PetLook {
  theme: string;
  look: MascotStyle;
  seen: string[];
}

export interface PetStageProps {
  frame: PetRoamRender;
  look: PetLook;
  interest: Interest;
  /** Chooses the walking pixel buddy's moves; it remembers the last one across frames. */
  moves: RoamMovePicker;
}

// Drag commands leave one after the other, each once the previous one was answered, so the
// pet thread sees them in order; the chain outlives the stage so a closing cancel still queues.
let dragChain: Promise<void> = Promise.resolve();

function sendDrag(phase: string, seq: number, dx: number, dy: number): void {
  const previous = dragChain;
  dragChain = (async () => {
    await previous;
    await ignore(() => commands.petRoamDrag(phase, seq, dx, dy));
  })();
}

// The pet's own taps: a lost one is simply not acted on.
async function ignore(call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch {
    // Nothing on screen waits for the answer.
  }
}

// The food for "feed": a picture, not a text, so it stays out of the catalogue.
const APPLE = "🍎";

type Drag = { pointer: number; seq: number; x: number; y: number; active: boolean; last: number };

const ACTIVITIES = [
  ["pet", "petting"],
  ["feed", "feed"],
  ["highfive", "highfive"],
  ["dance", "dance"],
  ["roam", "roam"],
] as const;

/** Tells the panel where the stage paints, after each change of what it shows: the window
 *  takes clicks only there. A change that leaves the shape as it was sends nothing. */
function useStageShape(stage: RefObject<HTMLDivElement | null>, cell: number, turn: number): void {
  const sent = useRef("");
  useEffect(() => {
    const element = stage.current;
    if (element === null) return;
    let pending = false;
    let run = 0;
    let alive = true;
    const measure = async () => {
      pending = false;
      const mine = ++run;
      const strip = element.querySelector<HTMLElement>(".preal");
      const url = strip === null ? undefined : /url\("(.+)"\)/.exec(strip.style.backgroundImage)?.[1];
      const mask =
        strip === null || url === undefined
          ? null
          : await stripMask(url, Number(strip.style.getPropertyValue("--frames")) || 1, Math.round(strip.offsetWidth / cell), strip.classList.contains("preal-still"));
      if (!alive || mine !== run) return;
      const rects = stageShape(element, cell, turn, mask);
      const key = JSON.stringify(rects);
      if (key === sent.current) return;
      sent.current = key;
      void ignore(() => commands.petRoamShape(rects));
    };
    // Layout is read on the spot, so a microtask gathers a burst of changes without a timer.
    const schedule = () => {
      if (pending) return;
      pending = true;
      queueMicrotask(() => void measure());
    };
    schedule();
    const observer = new MutationObserver(schedule);
    observer.observe(element, { subtree: true, childList: true, attributes: true, attributeFilter: ["class", "style", "data-pose", "data-move"] });
    return () => {
      alive = false;
      observer.disconnect();
    };
  }, [stage, cell, turn]);
}

/** Remembers a choice per key, so that re-renders of one frame never choose again. */
function useKeyed<T>(key: string, choose: () => T): T {
  const memory = useRef<{ key: string; value: T } | null>(null);
  if (memory.current?.key !== key) memory.current = { key, value: choose() };
  return memory.current.value;
}

export function PetStage({ frame, look, interest, moves }: PetStageProps) {
  const { t } = useTranslation();
  const stage = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const dragEnded = useRef(false);
  const { cell, hop, side, step } = frameLengths(frame);
  const breed = breedOfCharacter(frame.character);
  const cat = catVariant(frame.character);
  const catLike = breed !== undefined || cat !== undefined;
  const calm = frame.calm;

  const ownPose = useKeyed<StripPose>(`${breed}/${frame.seq}/${frame.pose}`, () =>
    breed !== undefined && (frame.pose === "sit" || frame.pose === "fidget") ? pickOwnPose(breed, frame.pose, Math.random()) : "sit",
  );
  const kind = moveKind(frame.pose);
  const move = useKeyed<Move | null>(`${look.theme}/${frame.seq}/${kind}/${calm}`, () =>
    breed === undefined && cat === undefined && kind !== null ? moves.pick({ theme: look.theme, seen: look.seen, kind, calm }) : null,
  );
  const playing = useMemo(() => (move ? { id: move.id, seq: frame.seq, calm, loop: false } : null), [move, frame.seq, calm]);
  const strip = realStrip(frame.pose, interest, ownPose);
  const flipped = breed !== undefined && strip === "look" && interest !== null ? interest === "left" : frame.flip;
  useStageShape(stage, cell, edgeTurn(frame.edge));

  // A drag still running when the stage goes away is called off.
  useEffect(
    () => () => {
      if (drag.current?.active) sendDrag("cancel", drag.current.seq, 0, 0);
      drag.current = null;
    },
    [],
  );

  // Summon probes count only while the pet is drawn; each is checked two frames later.
  const probes = useRef(new Set<number>());
  useEffect(() => {
    const pending = probes.current;
    return () => {
      for (const id of pending) cancelAnimationFrame(id);
      pending.clear();
    };
  }, []);
  useEvent(plainEvents.petSummonProbe, (value) => {
    const generation = probeGeneration(value);
    if (generation === undefined) return;
    const first = requestAnimationFrame(() => {
      probes.current.delete(first);
      const second = requestAnimationFrame(() => {
        probes.current.delete(second);
        if (drawnOnScreen(stage.current)) void ignore(() => commands.petSummonRendered(generation));
      });
      probes.current.add(second);
    });
    probes.current.add(first);
  });

  const finishDrag = (event: PointerEvent, phase: "end" | "cancel") => {
    const current = drag.current;
    if (current === null || current.pointer !== event.pointerId) return;
    drag.current = null;
    if (current.active) {
      sendDrag(phase, current.seq, event.screenX - current.x, event.screenY - current.y);
      dragEnded.current = true;
    }
    if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
  };
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || !event.isPrimary) return;
    drag.current = { pointer: event.pointerId, seq: Date.now(), x: event.screenX, y: event.screenY, active: false, last: 0 };
    event.currentTarget.setPointerCapture(event.pointerId);
    dragEnded.current = false;
  };
  const onPointerMove = (event: PointerEvent) => {
    const current = drag.current;
    if (current === null || current.pointer !== event.pointerId) return;
    const dx = event.screenX - current.x;
    const dy = event.screenY - current.y;
    if (!current.active) {
      if (Math.hypot(dx, dy) < 6) return;
      current.active = true;
      sendDrag("start", current.seq, 0, 0);
    }
    const now = performance.now();
    if (current.last !== 0 && now - current.last < 32) return;
    current.last = now;
    sendDrag("move", current.seq, dx, dy);
  };
  const click = () => {
    if (dragEnded.current) {
      dragEnded.current = false;
      return;
    }
    void ignore(() => commands.petRoamClick());
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.key === "Enter" || event.key === " ") && !event.repeat) {
      event.preventDefault();
      void ignore(() => commands.petRoamClick());
    }
  };

  const classes = ["pet-stage", `pp-${frame.pose}`];
  if (calm) classes.push("pcalm");
  if (flipped) classes.push("pflip");
  if (catLike) classes.push("pis-cat");
  if (breed !== undefined) classes.push("pis-real");
  if (cat !== undefined && frame.pose === "play") classes.push(["preact-hop", "preact-paw", "preact-tail"][frame.seq % 3]);
  if (frame.shuffle && !calm) classes.push("pshuffle");

  const vars = { "--cell": `${cell}px`, "--hop": `${hop}px`, "--step": `${step}ms`, "--side": `${side}px` } as CSSProperties;
  const box: CSSProperties = {
    width: side,
    height: side,
    [frame.corner.right ? "right" : "left"]: 0,
    [frame.corner.top ? "top" : "bottom"]: 0,
  };
  const fresh = breed !== undefined || cat !== undefined || ["petting", "highfive", "dance"].includes(frame.pose);

  let pet;
  if (breed !== undefined) {
    pet = <StripPlayer pet={breed} anim={strip} size={side} calm={calm} style={frame.style} />;
  } else if (cat !== undefined) {
    const variant = CAT_VARIANTS[cat];
    pet = (
      <svg className="cat-art" viewBox={`0 0 ${CAT_WIDTH} ${CAT_HEIGHT}`} width={CAT_WIDTH * cell} height={CAT_HEIGHT * cell} shapeRendering="crispEdges">
        {CAT_LAYER_ORDER.map((layer) => (
          <g key={layer} className={layer}>
            {catPaths(layer, variant).map(([fill, d]) => (
              <path key={fill} fill={fill} d={d} />
            ))}
          </g>
        ))}
      </svg>
    );
  } else {
    const pose = move ? poseOfMove(move) : buddyPose(frame.pose);
    pet = <MascotSprite theme={look.theme} look={look.look} pose={pose} scale={cell} move={playing} />;
  }

  const bubble = frame.bubble;
  const bubbleHeight = bubble?.h || 40;
  const place = bubble ? bubblePlacement(frame, side, bubble.w, bubbleHeight) : null;

  return (
    <div
      ref={stage}
      className={classes.join(" ")}
      style={vars}
      data-mascot={cat === undefined ? look.theme : undefined}
      data-move={move?.id}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div
        className="pet-box"
        style={box}
        role="button"
        tabIndex={0}
        aria-label={t("roam.play")}
        title={t("roam.play")}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={(event) => finishDrag(event, "end")}
        onPointerCancel={(event) => finishDrag(event, "cancel")}
        onLostPointerCapture={(event) => finishDrag(event, "cancel")}
        onClick={click}
        onKeyDown={onKeyDown}
      >
        <div className="pet-turn" style={{ transform: `rotate(${edgeTurn(frame.edge)}deg)` }}>
          <div className="pet-face">
            {frame.aura > 0 && <div className={`pet-aura pet-aura-${Math.min(3, frame.aura)}`} />}
            <div key={fresh ? `seq-${frame.seq}` : "body"} className={cat !== undefined ? "pet-body cat-box" : "pet-body"}>
              {pet}
            </div>
            {frame.pose === "feed" && <div className="pet-apple">{APPLE}</div>}
            {frame.flag !== null && <PetFlag flag={frame.flag} />}
            {frame.heart && <PetHeart key={`heart-${frame.seq}`} />}
          </div>
        </div>
      </div>
      {bubble && place && (
        <div
          className="pet-bubble"
          role="group"
          style={place.body}
          onClick={(event) => event.stopPropagation()}
          onPointerDown={(event) => event.stopPropagation()}
        >
          <i className={`pet-bubble-tail pet-tail-${frame.edge}`} style={place.tail} />
          <button type="button" className="dictate" onClick={() => ignore(() => commands.petRoamBubble("dictate"))}>
            {t("roam.bubble.dictate")}
          </button>
          {frame.pose === "highfive" ? (
            <button type="button" className="wide" onClick={() => ignore(() => commands.petRoamClick())}>
              {t("roam.activities.tap")}
            </button>
          ) : (
            ACTIVITIES.map(([action, pose]) => (
              <button
                key={action}
                type="button"
                aria-pressed={frame.pose === pose}
                onClick={() => ignore(() => commands.petRoamBubble(action))}
              >
                {t(`roam.activities.${action}`)}
              </button>
            ))
          )}
          {(["swap", "notes", "hide", "off"] as const).map((action) => (
            <button key={action} type="button" className={action === "off" ? "off" : undefined} onClick={() => ignore(() => commands.petRoamBubble(action))}>
              {t(`roam.bubble.${action}`)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const FLAG_CLOTH = ["M1 0h4v1h-4z", "M1 1h3v1h-3z", "M1 2h4v1h-4z", "M1 3h3v1h-3z"].join("");

function PetFlag({ flag }: { flag: "done" | "needs_you" }) {
  return (
    <svg className="pet-flag" viewBox="0 0 5 9" shapeRendering="crispEdges">
      <path fill="#5D5862" d="M0 0h1v9h-1z" />
      <path fill={flag === "done" ? "#2FA36B" : "#F5A623"} d={FLAG_CLOTH} />
      {flag === "needs_you" && <path fill="#FFFEF8" d="M2 1h1v1h-1z" />}
    </svg>
  );
}

function PetHeart() {
  return (
    <svg className="pet-heart" viewBox="0 0 3 3" shapeRendering="crispEdges">
      <path fill="#F45145" d="M0 0h1v1h-1zM2 0h1v1h-1zM0 1h3v1h-3zM1 2h1v1h-1z" />
    </svg>
  );
}
