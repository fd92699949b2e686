// The capsule card: waiting for the microphone or listening with the level bars, the live
// words, working, notices, the copy offer and the "pasted" card, with the buddy at its left.
import { memo, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useReducedMotion } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { keyDisplayText } from "../../shared/keys";
import { POSES, THEME_EMOJI, type MouthName, type PoseName } from "../../shared/mascot/art";
import { pageAccentStyle, resolvedTheme, spriteModel } from "../../shared/mascot/look";
import { MascotSprite, MascotZoom, type MascotSpriteProps } from "../../shared/mascot/MascotSprite";
import { belongsToScene, moveEntry } from "../../shared/mascot/moves/catalogue";
import { compiledMove } from "../../shared/mascot/moves/compile";
import { useDirectorOutput, type MoveDirector } from "../../shared/mascot/moves/director";
import type { Scene } from "../../shared/mascot/moves/types";
import { wordCount } from "../../shared/mascot/name";
import { mouthPaths } from "../../shared/mascot/paths";
import { PipBar } from "../../shared/mascot/PipBar";
import { hopFromLevel, livePips } from "../../shared/mascot/voice";
import { StripPlayer } from "../../shared/pets/StripPlayer";
import { pluralForm } from "../../shared/plural";
import { LevelBars } from "./LevelBars";
import type { LevelMeter } from "./levels";
import { noticeExpression, noticeKind } from "./notice";
import type { CapsuleState } from "./useCapsule";

const ZOOM = 1.3;
// The cancel button's accessible name is the same word in every language.
const CANCEL_LABEL = "cancel";

export function elapsedText(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The copied text between curly quotes, as the notice shows a dictation. */
function quoted(text: string): string {
  return `\u201c${text}\u201d`;
}

function reducedMotion(): boolean {
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function IconCross() {
  return (
    <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
      <path d="M3 3l6 6M9 3l-6 6" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
    </svg>
  );
}

function IconCopy() {
  return (
    <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
      <rect x="4" y="4" width="6.5" height="6.5" rx="1.5" fill="none" stroke="currentColor" strokeWidth="1.3" />
      <path d="M2 7.5V2.8C2 2.4 2.4 2 2.8 2H7.5" fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}

export interface CapsuleProps {
  state: CapsuleState;
  /** The card fades out as it was when the capsule hid; the buddy stops. */
  leaving?: boolean;
  meter: LevelMeter;
  director: MoveDirector;
  onCopied(): void;
}

export function Capsule({ state, leaving = false, meter, director, onCopied }: CapsuleProps) {
  const { t, i18n } = useTranslation();
  const theme = resolvedTheme(state.mascotSetting, state.look);
  const classic = theme === "classic";
  const mascotOn = state.mascotSetting !== "classic";
  const name = mascotOn ? state.look.name.trim() : "";
  const copyable = state.copyOffer?.[1] === true;
  const copyVisible = copyable && !state.copied;
  const done = state.doneText !== null && (mascotOn || copyable);
  const working = state.mode === "transcribing" || state.mode === "processing";
  const kind = noticeKind(state.notice);
  // Word breaking of Thai is costly: only a new text is counted again, never a new level.
  const words = useMemo(() => (state.doneText === null ? 0 : wordCount(state.doneText, 1000)), [state.doneText]);
  const pipCounts = useMemo(() => livePips(state.committed, state.tentative), [state.committed, state.tentative]);
  const liveOpen = state.mode === "streaming" && (state.committed !== "" || state.tentative !== "") && !state.folded;
  // The same element from one level to the next, so that a level leaves the pips undrawn.
  const livePipBar = useMemo(
    () => (liveOpen ? <PipBar key={`l-${state.showCount}`} theme={theme} mode="live" {...pipCounts} /> : null),
    [liveOpen, state.showCount, theme, pipCounts],
  );
  const lockText = state.locked
    ? t("overlay.locked", { key: keyDisplayText(state.dictationKey, i18n.language) })
    : state.offline
      ? t("overlay.offline")
      : null;
  const hint = state.limit !== null ? t("overlay.limitWarning", { seconds: state.limit }) : null;

  // The director's scene follows the card.
  let scene: Scene | null = null;
  if (state.shown && !leaving && !classic) {
    if (state.mode === "notice" || state.mode === "copy") scene = kind !== null ? "notice" : null;
    else if (state.doneText !== null && mascotOn) scene = "cheer";
    else if ((state.mode === "streaming" && state.phase === "working") || working) scene = "think";
    else if (state.ready) scene = state.wake > 0 ? "wake" : hint !== null ? null : "listen";
  }
  useEffect(() => {
    director.setScene(scene, { words, notice: kind, feature: state.feature });
  }, [director, scene, words, kind, state.feature, state.directorShows]);
  // A move the director has not yet ended for the previous scene is not drawn in this one.
  const output = useDirectorOutput(director);
  const outputMove = output === null ? undefined : moveEntry(output.id)?.move;
  const move = scene !== null && outputMove !== undefined && belongsToScene(outputMove, scene) ? output : null;

  const copy = useAction(() => commands.copyCapsuleText(), {
    onSuccess: (ok) => {
      if (ok === true) onCopied();
    },
    onError: () => undefined,
  });
  const cancelling = useAction(() => commands.cancelOperation(), { onError: () => undefined });
  const stopping = useAction(() => commands.petRoamBubble("stop_dictation"), { onError: () => undefined });
  const cancel = () => void cancelling.run();
  const stop = () => void stopping.run();

  const buddy = (pose: PoseName, extras: { voiced?: boolean; talking?: boolean; mouth?: MouthName; effect?: "bang" | "sweat" | "none"; polishing?: boolean } = {}): ReactNode => {
    if (classic) {
      if (pose === "think") return <span className="capsule-spinner" />;
      return <PlainDot look={pose === "yay" ? "done" : state.ready ? "on" : "arming"} />;
    }
    if (state.capsulePet !== undefined) {
      const anim = pose === "think" ? "look" : pose === "yay" ? "play" : "sit";
      return (
        <span className="capsule-pet">
          <StripPlayer pet={state.capsulePet} anim={anim} size={24} calm={reducedMotion()} style={state.petStyle} />
        </span>
      );
    }
    const { voiced = false, talking = false, ...rest } = extras;
    const props = { theme, look: state.look, pose, move, ...rest };
    return voiced ? (
      <VoicedSprite key={`m-${state.showCount}`} meter={meter} talking={talking} {...props} />
    ) : (
      <MascotSprite key={`m-${state.showCount}`} {...props} />
    );
  };

  const listeningBuddy = (): ReactNode => {
    if (!state.ready) return buddy("sleep");
    if (state.wake === 2) return buddy("wake", { effect: "bang", mouth: "closed", voiced: true });
    return buddy("talk", {
      voiced: true,
      talking: true,
      effect: state.wake === 1 ? "bang" : hint !== null ? "sweat" : "none",
    });
  };

  const cancelButton = (
    <button type="button" className="capsule-btn" aria-label={CANCEL_LABEL} onClick={() => void cancel()}>
      <IconCross />
    </button>
  );

  const listeningBase = (timer: "none" | "shown" | "hidden", pips: ReactNode = null) => (
    <div className="capsule-base" data-base="listening">
      {listeningBuddy()}
      {hint !== null ? (
        <span className="capsule-label capsule-hint">{hint}</span>
      ) : (
        <LevelBars meter={meter} ready={state.ready} pixel={mascotOn} zoom={ZOOM} tone={`${theme} ${state.look.accent}`} />
      )}
      <span className="capsule-end">
        {pips}
        {timer !== "none" && (
          <span className="capsule-timer" data-shown={timer === "shown"}>
            {elapsedText(state.elapsed)}
          </span>
        )}
        {state.locked && (
          <button type="button" className="capsule-btn capsule-stop" aria-label={t("overlay.stop")} title={t("overlay.stop")} onClick={() => void stop()}>
            <i />
          </button>
        )}
        {cancelButton}
      </span>
    </div>
  );

  const workingBase = (polishing: boolean) => (
    <div className="capsule-base" data-base="working">
      {buddy("think", { polishing })}
      <span className="capsule-work">
        <span className="capsule-label">{polishing ? t("overlay.processing") : t("overlay.transcribing")}</span>
        {!classic && <PipBar key={`w-${state.showCount}`} theme={theme} mode="work" />}
      </span>
      {cancelButton}
    </div>
  );

  const plural = pluralForm(i18n.language, words);
  const doneLabel = state.copied
    ? t("overlay.copied")
    : words > 0
      ? t(`overlay.doneWords_${plural}`, { count: words > 999 ? "999+" : String(words) })
      : t("overlay.done");
  // The plain look has no done emoji.
  const doneEmoji = Object.hasOwn(THEME_EMOJI, theme) ? THEME_EMOJI[theme as keyof typeof THEME_EMOJI].emoji[3] : undefined;
  const doneCard = (
    <div className="capsule-base" data-base="done">
      {buddy("yay")}
      <span className="capsule-work">
        {name !== "" ? (
          <NamedLabel name={name} text={doneLabel} />
        ) : (
          <span className="capsule-label">{doneEmoji !== undefined ? `${doneEmoji} ${doneLabel}` : doneLabel}</span>
        )}
        {!classic && <PipBar key={`d-${state.showCount}`} theme={theme} mode="done" />}
      </span>
      {copyVisible ? (
        <button type="button" className="capsule-btn capsule-copy" aria-label={t("overlay.copy")} onClick={() => void copy.run()}>
          <IconCopy />
          {t("overlay.copy")}
        </button>
      ) : (
        <span className="capsule-btn-space" />
      )}
    </div>
  );

  const lockLine = lockText !== null && <div className={`capsule-lock${state.locked ? "" : " wide"}`}>{lockText}</div>;

  let card: ReactNode;
  const attrs: Record<string, string> = { "data-buddy": String(mascotOn), "data-mode": state.mode };
  if (state.mode === "notice" || state.mode === "copy") {
    const preview = state.copyOffer?.[0] ?? "";
    attrs["data-compact"] = "true";
    card = (
      <>
        <div className="capsule-notice">
          {mascotOn && buddy(noticeExpression(state.notice))}
          {name !== "" ? (
            <NamedLabel name={name} text={state.notice} notice />
          ) : (
            <span className="capsule-label capsule-notice-text">{state.notice}</span>
          )}
        </div>
        {state.mode === "copy" && state.copyOffer !== null && (preview !== "" || copyable) && (
          <div className="capsule-copyline">
            <span className="capsule-preview">{quoted(preview)}</span>
            {state.copied ? (
              <span className="capsule-copied">{t("overlay.copied")}</span>
            ) : (
              copyVisible && (
                <button type="button" className="capsule-btn capsule-copy" aria-label={t("overlay.copy")} onClick={() => void copy.run()}>
                  <IconCopy />
                  {t("overlay.copy")}
                </button>
              )
            )}
          </div>
        )}
      </>
    );
  } else if (state.mode === "streaming") {
    const open = liveOpen;
    const workingPhase = state.phase === "working";
    const cardWorking = (workingPhase && !done) || done;
    attrs["data-state"] = open ? "open" : cardWorking ? "working" : "";
    const pips = livePipBar;
    const base = done
      ? doneCard
      : workingPhase
        ? workingBase(state.workKind === "polishing")
        : listeningBase(open || state.elapsed >= 30 ? (open ? "shown" : "hidden") : "none", classic ? null : pips);
    const text = open && <LiveText key={`t-${state.streamingCount}`} committed={state.committed} tentative={state.tentative} caret={!workingPhase} />;
    const lock = !done && !workingPhase && lockLine;
    if (lock) attrs["data-lock"] = state.locked ? "locked" : "locked wide";
    card =
      state.position === "top" ? (
        <>
          {base}
          {lock}
          {text}
        </>
      ) : (
        <>
          {text}
          {lock}
          {base}
        </>
      );
  } else {
    attrs["data-compact"] = "true";
    if (working || hint !== null || done) attrs["data-state"] = "working";
    const base = done ? doneCard : working ? workingBase(state.mode === "processing") : listeningBase("none");
    const lock = !done && !working && lockLine;
    if (lock) attrs["data-lock"] = state.locked ? "locked" : "locked wide";
    card = state.position === "top" ? <>{base}{lock}</> : <>{lock}{base}</>;
  }
  if (done && copyable) attrs["data-chip"] = "true";
  if (mascotOn && state.wake > 0 && !done) attrs["data-flash"] = "ready-flash";
  if (leaving) attrs["data-leaving"] = "true";

  const stageStyle = { ...pageAccentStyle(theme, state.look), "--ov-zoom": ZOOM, zoom: ZOOM } as CSSProperties;
  return (
    <MascotZoom.Provider value={ZOOM}>
      <div className="capsule-stage" data-position={state.position} data-mascot={theme} style={stageStyle}>
        <div key={`card-${state.streamingCount}`} className="capsule-card" {...attrs}>
          {card}
        </div>
      </div>
    </MascotZoom.Provider>
  );
}

/** The buddy's name beside the card's text; a short card cuts the name before the text. */
function NamedLabel({ name, text, notice = false }: { name: string; text: string; notice?: boolean }) {
  return (
    <span className={`capsule-label capsule-named${notice ? " capsule-notice-text" : ""}`}>
      <span className="capsule-name">{name}</span>
      <span className="capsule-said">{text}</span>
    </span>
  );
}

/**
 * The words as they arrive; it follows the end unless the user scrolled back. A new level
 * leaves it alone. Its sizes are read once the frame has laid it out, never forcing a layout.
 */
const LiveText = memo(function LiveText({ committed, tentative, caret }: { committed: string; tentative: string; caret: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const words = useRef<HTMLSpanElement>(null);
  const stick = useRef(true);
  const [overflowing, setOverflowing] = useState(false);
  useEffect(() => {
    const el = box.current;
    const inner = words.current;
    if (el === null || inner === null) return;
    const observer = new ResizeObserver(() => {
      setOverflowing(el.scrollHeight - el.clientHeight > 1);
      if (stick.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(el);
    observer.observe(inner);
    return () => observer.disconnect();
  }, []);
  return (
    <div className="capsule-live">
      <div
        ref={box}
        className="capsule-text"
        data-overflowing={overflowing}
        onScroll={(event) => {
          const el = event.currentTarget;
          stick.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 16;
        }}
      >
        <span ref={words} className="capsule-words">
          {committed}
          {committed !== "" && " "}
          <span className="capsule-tentative">{tentative}</span>
          {caret && <Caret />}
        </span>
      </div>
    </div>
  );
});

const RING: Keyframe[] = [
  { transform: "scale(1)", opacity: "0.5" },
  { transform: "scale(3)", opacity: "0" },
];

/**
 * The plain look's dot; once it listens a ring pulses out of it on the compositor. As a
 * style-sheet animation the ring also had the page draw frames of its own.
 */
function PlainDot({ look }: { look: "arming" | "on" | "done" }) {
  const dot = useRef<HTMLSpanElement>(null);
  const still = useReducedMotion();
  useLayoutEffect(() => {
    if (look !== "on" || still || dot.current === null) return;
    const ring = dot.current.animate(RING, { duration: 1900, iterations: Infinity, easing: "ease-out", pseudoElement: "::after" });
    return () => ring.cancel();
  }, [look, still]);
  return <span ref={dot} className={`capsule-dot${look === "arming" ? "" : ` ${look}`}`} />;
}

/** Half a blink shown, half hidden. */
const BLINK_MS = 1050;

/**
 * The caret blinks on the compositor. A style-sheet animation repeating for ever would wake
 * the page at each repeat to tell it of the repeat, which the page's event root listens for.
 */
function Caret() {
  const caret = useRef<HTMLElement>(null);
  const still = useReducedMotion();
  useEffect(() => {
    if (caret.current === null || still) return;
    const blink = caret.current.animate(
      [
        { offset: 0, opacity: 1, easing: "step-end" },
        { offset: 0.5, opacity: 0, easing: "step-end" },
        { offset: 1, opacity: 0 },
      ],
      { duration: BLINK_MS, iterations: Infinity },
    );
    return () => blink.cancel();
  }, [still]);
  return <i ref={caret} className="capsule-caret" />;
}

/** The lift last written to each hop layer. */
const lifts = new WeakMap<HTMLElement, string>();

type VoicedSpriteProps = MascotSpriteProps & { meter: LevelMeter; talking: boolean };

/**
 * The buddy beside the level bars. What it shows of the voice (the talking mouth, the hop,
 * the level step while its move follows the voice) is written straight to the drawing when
 * it changes, as the bars are: a level renders nothing. A render draws the voice as it is.
 */
const VoicedSprite = memo(function VoicedSprite({ meter, talking, ...props }: VoicedSpriteProps) {
  const follows = props.move ? (compiledMove(props.move.id)?.followsLevel ?? false) : false;
  const sprite = useRef<HTMLDivElement>(null);
  const eyes = useMemo(() => spriteModel(props.theme, props.look).anchors.eyes, [props.theme, props.look]);
  // A mouth drawn with other colours than the one on the page takes a render.
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // What the render drew apart from the voice: a pose that does not talk stands still.
  const stillMouth = props.mouth ?? (POSES[props.pose] ?? POSES.neutral).mouth;
  const stillHop = props.hop ?? 0;
  useLayoutEffect(() => {
    // Most levels change neither: such a level leaves the drawing untouched and unread.
    let shownOn: HTMLElement | null = null;
    let shownHop: number | undefined;
    let shownMouth: MouthName | undefined;
    const follow = () => {
      const element = sprite.current;
      if (element === null) return;
      const hop = talking ? hopFromLevel(meter.voice) : stillHop;
      const mouth = talking ? meter.mouth : stillMouth;
      if (follows && element.dataset.lv !== String(meter.step)) element.dataset.lv = String(meter.step);
      if (element === shownOn && hop === shownHop && mouth === shownMouth) return;
      shownOn = element;
      shownHop = hop;
      shownMouth = mouth;
      const cell = parseFloat(element.style.getPropertyValue("--cell"));
      const lift = hop ? `translateY(${-hop * cell}px)` : "";
      const layer = element.querySelector<HTMLElement>(".mhop");
      // The style gives back its own rounding of the lift: compare with what was written.
      if (layer !== null && (lifts.get(layer) ?? layer.style.transform) !== lift) {
        layer.style.transform = lift;
        lifts.set(layer, lift);
      }
      const paths = mouthPaths(mouth, eyes);
      const drawn = element.querySelector(".mo")?.children;
      if (drawn === undefined || drawn.length !== paths.length || paths.some(([code], i) => !drawn[i].classList.contains(`m-${code}`))) {
        redraw();
      } else {
        paths.forEach(([, d], i) => {
          if (drawn[i].getAttribute("d") !== d) drawn[i].setAttribute("d", d);
        });
      }
    };
    // A level may have come between the render and now, and a render leaves alone what a
    // level wrote since the render before: both are set right here.
    follow();
    return meter.subscribe(follow);
  }, [meter, talking, follows, eyes, stillMouth, stillHop]);
  const talk = talking ? { mouth: meter.mouth, hop: hopFromLevel(meter.voice) } : {};
  return <MascotSprite {...props} {...talk} levelStep={meter.step} spriteRef={sprite} />;
});
