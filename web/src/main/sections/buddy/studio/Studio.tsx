// The dress-up studio: a working copy of the buddy that is stored only on Save, with a try-out
// of it talking in the capsule, and a question before changes are thrown away.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../../shared/hooks";
import type { MascotStyle, OverlayMascot } from "../../../../shared/ipc/types";
import type { MouthName, PoseName } from "../../../../shared/mascot/art";
import { DEFAULT_LOOK, displayName, paintedDrawing, randomLook, sanitizeLook } from "../../../../shared/mascot/look";
import { MascotSprite } from "../../../../shared/mascot/MascotSprite";
import { talkingMouth } from "../../../../shared/mascot/voice";
import { Button } from "../../../../shared/ui/Button";
import { CapsulePreview, PREVIEW_STEPS, PREVIEW_TICK_MS, STILL_STEP, type PreviewFrame } from "../CapsulePreview";
import { TabList } from "../TabList";
import { DrawingGrid, type DrawCommit } from "./DrawingGrid";
import { AccessoriesTab, BuddyTab, ColoursTab, NameTab } from "./StudioTabs";

export type StudioTab = "body" | "colors" | "accessories" | "draw" | "name";
const TABS: readonly StudioTab[] = ["body", "colors", "accessories", "draw", "name"];

type Working = { base: string; look: MascotStyle };

const TALK_END = 45;
const WAKE_UNTIL = 6;
const TALK_UNTIL = 30;

/** The try-out: t counts 100 ms steps; null when idle. */
type Trial = { t: number | null; cycle: number; mouth: MouthName };

function trialLevel(t: number): number {
  return Math.max(0, 0.55 * Math.abs(Math.sin(1.7 * t)) * Math.sin(0.45 * t + 0.6));
}

function useTrial(): [Trial, () => void] {
  const [trial, setTrial] = useState<Trial>({ t: null, cycle: 0, mouth: "closed" });
  const running = trial.t !== null;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      setTrial((old) => {
        if (old.t === null) return old;
        const t = old.t + 1;
        if (t > TALK_END) return { ...old, t: null, mouth: "closed" };
        const mouth = t >= WAKE_UNTIL && t < TALK_UNTIL ? talkingMouth(old.mouth, trialLevel(t)) : "closed";
        return { ...old, t, mouth };
      });
    }, PREVIEW_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return [trial, () => setTrial((old) => ({ t: 0, cycle: old.cycle + 1, mouth: "closed" }))];
}

function trialPose(t: number | null): PoseName {
  if (t === null) return "talk";
  return t < WAKE_UNTIL ? "wake" : t < TALK_UNTIL ? "talk" : "yay";
}

function trialFrame(t: number | null): PreviewFrame {
  if (t === null) return "done";
  return t < WAKE_UNTIL ? "wake" : t < TALK_UNTIL ? "talk" : "done";
}

export interface StudioProps {
  tab: StudioTab;
  setting: string;
  look: MascotStyle;
  onClose(): void;
  save(look: MascotStyle, theme: OverlayMascot): Promise<void>;
}

export function Studio({ tab: firstTab, setting, look, onClose, save }: StudioProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const [start] = useState<Working>(() => ({ base: setting === "classic" ? "mic" : setting, look }));
  const [work, setWork] = useState<Working>(start);
  const [tab, setTab] = useState<StudioTab>(firstTab);
  const [asking, setAsking] = useState(false);
  const [lastReset, setLastReset] = useState<{ previous: Working; previousStart: string; after: Working } | null>(null);
  const [startBase, setStartBase] = useState(start.base === "custom" ? "mic" : start.base);
  const [trial, startTrial] = useTrial();
  const preview = useRef<HTMLDivElement>(null);
  const dialog = useRef<HTMLDivElement>(null);

  const dirty = JSON.stringify(work) !== JSON.stringify(start);
  const undoable = lastReset !== null && JSON.stringify(work) === JSON.stringify(lastReset.after);
  const saving = useAction(save);

  useEffect(() => {
    dialog.current?.focus();
  }, []);

  const setBase = (base: string) => {
    if (base !== "custom") setStartBase(base);
    setWork((old) => ({ ...old, base }));
  };
  const onLook = (patch: Partial<MascotStyle>) => setWork((old) => ({ ...old, look: { ...old.look, ...patch } }));
  const onDraw = ({ pixels, face, body, accent }: DrawCommit) =>
    setWork((old) => ({
      base: "custom",
      look: { ...old.look, pixels, face, ...(body === undefined ? {} : { body }), ...(accent === undefined ? {} : { accent }) },
    }));

  const leave = () => {
    if (dirty) setAsking(true);
    else onClose();
  };
  const onSave = () => {
    const saved = sanitizeLook(work.look);
    const theme = (work.base === "custom" && !paintedDrawing(saved.pixels) ? "mic" : work.base) as OverlayMascot;
    onClose();
    void saving.run(saved, theme);
  };
  const random = () => {
    const picked = randomLook(work.look, Math.random);
    if (picked.theme !== "custom") setStartBase(picked.theme);
    setWork({ base: picked.theme, look: picked.look });
  };
  const reset = () => {
    if (undoable && lastReset) {
      setWork(lastReset.previous);
      setStartBase(lastReset.previousStart);
      setLastReset(null);
      return;
    }
    // The mic is now the last base chosen, so a drawing starts from it.
    const after = { base: "mic", look: { ...DEFAULT_LOOK, pixels: work.look.pixels, face: work.look.face } };
    setLastReset({ previous: work, previousStart: startBase, after });
    setStartBase("mic");
    setWork(after);
  };

  const onDialogKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    leave();
  };

  const idle = trial.t === null;
  const step = idle ? STILL_STEP : (trial.t! - WAKE_UNTIL + 10 * PREVIEW_STEPS) % PREVIEW_STEPS;
  const frame = trialFrame(trial.t);
  const panels: Record<Exclude<StudioTab, "draw">, () => ReactNode> = {
    body: () => (
      <BuddyTab
        base={work.base}
        look={work.look}
        onBase={(base, how) => {
          setBase(base);
          if (base === "custom" && how === "click" && !paintedDrawing(work.look.pixels)) setTab("draw");
        }}
      />
    ),
    colors: () => <ColoursTab look={work.look} onLook={onLook} />,
    accessories: () => <AccessoriesTab look={work.look} onLook={onLook} />,
    name: () => <NameTab base={work.base} look={work.look} onLook={onLook} preview={preview} idle={idle} />,
  };

  return (
    <div className="buddy-backdrop">
      <div ref={dialog} tabIndex={-1} className="buddy-dialog buddy-studio" role="dialog" aria-modal="true" aria-labelledby={titleId} onKeyDown={onDialogKey}>
        <header className="buddy-dialog-head">
          <h2 id={titleId}>{t("settings.mascot.studio.title")}</h2>
          <p className="buddy-hint">{t("settings.mascot.studio.subtitle")}</p>
        </header>
        <div className="buddy-studio-body">
          <div className="buddy-studio-side">
            <div className="buddy-studio-sprite" data-mascot={work.base}>
              <MascotSprite
                key={`trial-${trial.cycle}`}
                theme={work.base}
                look={work.look}
                pose={trialPose(trial.t)}
                mouth={frame === "talk" && !idle ? trial.mouth : undefined}
                scale={7}
              />
            </div>
            <span className="buddy-studio-name">{displayName(work.base, work.look, t)}</span>
            <Button size="sm" variant="secondary" disabled={!idle} onClick={startTrial}>
              {t("settings.mascot.studio.tryTalk")}
            </Button>
            <div ref={preview}>
              <CapsulePreview
                theme={work.base}
                look={work.look}
                frame={frame}
                step={step}
                cycle={trial.cycle}
                mouth={frame === "talk" ? trial.mouth : undefined}
                bare
              />
            </div>
          </div>
          <div className="buddy-studio-main">
            <TabList<StudioTab>
              label={t("settings.mascot.studio.tabsLabel")}
              tabs={TABS.map((id) => ({ id, label: t(`settings.mascot.studio.tabs.${id}`) }))}
              value={tab}
              onChange={setTab}
            />
            <div className="buddy-tab-panel" role="tabpanel">
              {tab !== "draw" && panels[tab]()}
              <div hidden={tab !== "draw"}>
                <DrawingGrid look={work.look} startBase={startBase} onCommit={onDraw} />
              </div>
            </div>
          </div>
        </div>
        {asking ? (
          <div className="buddy-discard" role="alert">
            <span>{t("settings.mascot.studio.discardAsk")}</span>
            <Button size="sm" variant="danger" onClick={onClose}>
              {t("settings.mascot.studio.discard")}
            </Button>
            <Button autoFocus size="sm" variant="secondary" onClick={() => setAsking(false)}>
              {t("settings.mascot.studio.keepEditing")}
            </Button>
          </div>
        ) : (
          <footer className="buddy-dialog-foot">
            <Button size="sm" variant="secondary" onClick={random}>
              {t("settings.mascot.studio.random")}
            </Button>
            <Button size="sm" variant="ghost" onClick={reset}>
              {undoable ? t("settings.mascot.studio.undoReset") : t("settings.mascot.studio.reset")}
            </Button>
            <span className="buddy-spacer" />
            <Button size="sm" variant="secondary" onClick={leave}>
              {t("settings.mascot.studio.cancel")}
            </Button>
            <Button size="sm" onClick={onSave}>
              {t("settings.mascot.studio.save")}
            </Button>
          </footer>
        )}
      </div>
    </div>
  );
}
