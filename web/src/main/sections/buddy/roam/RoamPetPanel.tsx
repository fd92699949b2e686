// The walking pet on the Buddy page: the switch, who walks and how it looks, calling it
// onto the screen, pausing it, the coding-agent hooks, the breed's downloads, and the
// entry to the buddy garden. Everything it changes is the one settings value `pet_roam`.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useSettings } from "../../../../shared/hooks";
import { commands } from "../../../../shared/ipc/commands";
import type { MascotStyle, PetRoamSettings, PetRoamStatus } from "../../../../shared/ipc/types";
import { DEFAULT_LOOK, resolvedTheme } from "../../../../shared/mascot/look";
import { MascotSprite } from "../../../../shared/mascot/MascotSprite";
import { StripPlayer } from "../../../../shared/pets/StripPlayer";
import { breedOfCharacter, CAT_BREEDS, chibiStill, DOG_BREEDS, SIZE_STEPS } from "../../../../shared/pets/sprites";
import { Button } from "../../../../shared/ui/Button";
import { ChoiceGroup } from "../../../../shared/ui/ChoiceGroup";
import { SettingsGroup, ToggleRow } from "../../../../shared/ui/SettingRow";
import { CAT_HEIGHT, CAT_LAYER_ORDER, CAT_VARIANTS, CAT_WIDTH, catPaths, catVariant } from "../../../../overlay/pet/cats";
import { currentPetRoam, usePetStatus } from "../petStatus";
import { ChibiLine, ExtrasRow, RemoveExtras } from "./BreedExtras";
import {
  CARTOON_CHARACTERS,
  CHOOSER_TABS,
  minutesLeft,
  nextMinuteIn,
  openingTab,
  pauseDeadline,
  PAUSE_MINUTES,
  ROAM_MODES,
  summonBlocker,
  summonError,
  summonReasonKey,
  switchedOn,
  whyKey,
  type ChooserTab,
} from "./rules";

// Between a label and its value, in both languages.
const LABEL_SEPARATOR = ": ";

type Write = (change: Partial<PetRoamSettings>) => void;

/** The walking-pet section, as the Buddy page places it. */
export function RoamPetPanel() {
  const settings = useSettings();
  const status = usePetStatus();
  const record = currentPetRoam(settings.settings);
  const mascot = settings.getSetting("overlay_mascot") ?? "mic";
  const look = settings.getSetting("mascot_style") ?? DEFAULT_LOOK;
  // Every write sends the whole record as this control saw it, with its fields replaced.
  const write: Write = (change) => void settings.updateSetting("pet_roam", { ...record, ...change });
  return (
    <div className="roam-panel">
      {status !== undefined && status.supported ? (
        <RoamSection
          record={record}
          status={status}
          write={write}
          updating={settings.isUpdating("pet_roam")}
          mascot={mascot}
          look={look}
          refresh={settings.refreshSettings}
        />
      ) : null}
    </div>
  );
}

interface SectionProps {
  record: PetRoamSettings;
  status: PetRoamStatus;
  write: Write;
  updating: boolean;
  mascot: string;
  look: MascotStyle;
  refresh: () => Promise<void>;
}

function RoamSection({ record, status, write, updating, mascot, look, refresh }: SectionProps) {
  const { t } = useTranslation();
  const on = switchedOn(record, status);
  const why = whyKey(record, status);
  const breed = breedOfCharacter(record.character);
  return (
    <SettingsGroup title={t("roam.title")} description={t("roam.subtitle")}>
      <ToggleRow
        label={t("roam.toggle")}
        description={t("roam.toggleHint")}
        descriptionMode="inline"
        grouped
        checked={on}
        updating={updating}
        onChange={(enabled) => write({ enabled })}
      />
      {why !== undefined ? (
        <p className="roam-why" role="status">
          {t(why)}
        </p>
      ) : null}
      {on ? <Chooser record={record} breed={breed} write={write} mascot={mascot} look={look} /> : null}
      <details className="roam-more">
        <summary>{t("roam.more")}</summary>
        <SummonBlock status={status} refresh={refresh} />
        {on ? (
          <>
            <PauseRow status={status} updating={updating} />
            <div className="roam-mode">
              <h3>{t("roam.mode")}</h3>
              <div className="roam-grid roam-grid-2">
                <ChoiceGroup
                  label={t("roam.mode")}
                  items={ROAM_MODES.map((mode) => ({ id: mode, label: t(`roam.modes.${mode}`) }))}
                  value={record.mode}
                  onChange={(mode) => write({ mode: mode as PetRoamSettings["mode"] })}
                />
              </div>
            </div>
            {breed !== undefined ? (
              <ToggleRow
                label={t("roam.buddy")}
                description={t("roam.buddyHint")}
                descriptionMode="inline"
                grouped
                checked={record.buddy !== false}
                updating={updating}
                onChange={(buddy) => write({ buddy })}
              />
            ) : null}
            <ToggleRow
              label={t("roam.hideOnCall")}
              description={t(status.mic_rule ? "roam.hideOnCallHint" : "roam.micRuleOff")}
              descriptionMode="inline"
              grouped
              checked={record.hide_on_call}
              updating={updating}
              onChange={(hide) => write({ hide_on_call: hide })}
            />
            <ToggleRow
              label={t("roam.hideInCapture")}
              description={t("roam.hideInCaptureHint")}
              descriptionMode="inline"
              grouped
              checked={record.hide_in_capture}
              updating={updating}
              onChange={(hide) => write({ hide_in_capture: hide })}
            />
            <ToggleRow
              label={t("roam.hook")}
              description={t("roam.hookHint")}
              descriptionMode="inline"
              grouped
              checked={record.hook}
              updating={updating}
              onChange={(hook) => write({ hook })}
            />
            {record.hook ? <HookInstructions status={status} /> : null}
            {breed !== undefined ? <RemoveExtras pet={breed} /> : null}
          </>
        ) : null}
        <p className="roam-note">{t("roam.share")}</p>
        <div className="roam-table">
          <h3>{t("roam.table.title")}</h3>
          <dl>
            <dt>{t("roam.table.chat")}</dt>
            <dd>{t("roam.table.chatDoes")}</dd>
            <dt>{t("roam.table.hooked")}</dt>
            <dd>{t("roam.table.hookedDoes")}</dd>
            <dt>{t("roam.table.other")}</dt>
            <dd>{t("roam.table.otherDoes")}</dd>
          </dl>
        </div>
      </details>
    </SettingsGroup>
  );
}

function CartoonCat({ variant }: { variant: number }) {
  const colours = CAT_VARIANTS[variant];
  const cell = 1.5;
  return (
    <svg className="roam-cat" viewBox={`0 0 ${CAT_WIDTH} ${CAT_HEIGHT}`} width={CAT_WIDTH * cell} height={CAT_HEIGHT * cell} shapeRendering="crispEdges" aria-hidden="true">
      {CAT_LAYER_ORDER.map((layer) => (
        <g key={layer} className={layer}>
          {catPaths(layer, colours).map(([fill, d]) => (
            <path key={fill} fill={fill} d={d} />
          ))}
        </g>
      ))}
    </svg>
  );
}

export interface ChooserProps {
  record: PetRoamSettings;
  breed: string | undefined;
  write: Write;
  mascot: string;
  look: MascotStyle;
}

export function Chooser({ record, breed, write, mascot, look }: ChooserProps) {
  const { t } = useTranslation();
  const [clicked, setClicked] = useState<ChooserTab | null>(null);
  const tab = clicked ?? openingTab(breed);
  const style = record.style ?? "";
  const chibi = style === "chibi";
  const capsuleTheme = resolvedTheme(mascot === "classic" ? "mic" : mascot, look);

  let grid;
  if (tab === "cartoon") {
    grid = (
      <div className="roam-grid roam-grid-5 roam-characters">
        <ChoiceGroup
          label={t("roam.character")}
          items={CARTOON_CHARACTERS.map((id) => ({ id, label: t(`roam.characters.${id === "" ? "same" : id}`) }))}
          value={breed === undefined ? record.character : null}
          onChange={(character) => write({ character })}
          renderItem={(item) => {
            const variant = catVariant(item.id);
            return (
              <span className="roam-item">
                {variant === undefined ? <MascotSprite theme={capsuleTheme} look={look} pose="talk" scale={2} /> : <CartoonCat variant={variant} />}
                <span className="roam-item-label">{item.label}</span>
              </span>
            );
          }}
        />
      </div>
    );
  } else {
    const breeds = tab === "cats" ? CAT_BREEDS : DOG_BREEDS;
    grid = (
      <>
        <div className="roam-pills" role="radiogroup" aria-label={t("roam.chibi.label")}>
          {(["", "chibi"] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={style === value}
              className="roam-pill"
              data-chosen={style === value}
              onClick={() => write({ style: value })}
            >
              {t(value === "" ? "roam.chibi.photo" : "roam.chibi.chibi")}
            </button>
          ))}
        </div>
        <div className="roam-grid roam-grid-5 roam-breeds">
          <ChoiceGroup
            label={t(`roam.tabs.${tab}`)}
            items={breeds.map((id) => ({ id: `real-${id}`, label: t(`roam.real.${id}`), breed: id }))}
            value={breed !== undefined ? record.character : null}
            onChange={(character) => write({ character })}
            renderItem={(item, chosen) => {
              const still = chibi ? chibiStill(item.breed) : undefined;
              return (
                <span className="roam-item">
                  {still !== undefined ? (
                    <span className="roam-thumb" aria-hidden="true" style={{ backgroundImage: `url("${still}")` }} />
                  ) : (
                    <StripPlayer pet={item.breed} anim={chosen ? "look" : "sit"} size={52} still={!chosen} />
                  )}
                  <span className="roam-item-label">{item.label}</span>
                </span>
              );
            }}
          />
        </div>
      </>
    );
  }

  return (
    <div className="roam-chooser">
      <div className="roam-tabs" role="tablist" aria-label={t("roam.character")}>
        {CHOOSER_TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className="roam-tab" onClick={() => setClicked(name)}>
            {t(`roam.tabs.${name}`)}
          </button>
        ))}
      </div>
      {grid}
      {breed !== undefined ? (
        <>
          <p className="roam-personality">
            {[t("roam.personalityLabel"), t(`roam.personality.${breed}`)].join(LABEL_SEPARATOR)}
          </p>
          {chibi ? <ChibiLine pet={breed} /> : null}
          <div className="roam-size">
            <span>{t("roam.sizeLabel")}</span>
            <div className="roam-grid roam-grid-5">
              <ChoiceGroup
                label={t("roam.sizeLabel")}
                items={Array.from({ length: SIZE_STEPS }, (_, i) => ({ id: String(i), label: String(i + 1) }))}
                value={String(record.size)}
                onChange={(size) => write({ size: Number(size) })}
              />
            </div>
          </div>
          <ExtrasRow pet={breed} />
        </>
      ) : null}
    </div>
  );
}

/** The button that calls the walking pet onto the screen; the Settings page shows it too. */
export function SummonBlock({ status, refresh }: { status: PetRoamStatus | undefined; refresh: () => Promise<void> }) {
  const { t } = useTranslation();
  const [error, setError] = useState<string | null>(null);
  const request = useRef("");
  const blocker = summonBlocker(status);
  const summon = useAction((requestId: string) => commands.summonPet(requestId), {
    onSuccess: async (answer, requestId) => {
      setError(summonError(answer, requestId) ?? null);
      // The summon may have switched the pet on.
      await refresh();
    },
    onError: () => {
      setError("error");
      void refresh();
    },
  });
  const start = () => {
    if (summon.pending) return;
    setError(null);
    request.current = crypto.randomUUID();
    void summon.run(request.current);
  };
  return (
    <div className="roam-summon">
      <Button variant="primary-soft" disabled={summon.pending || blocker !== undefined} onClick={start}>
        {t(summon.pending ? "roam.summoning" : "roam.summon")}
      </Button>
      <p className="roam-note">{blocker !== undefined ? t(summonReasonKey(blocker)) : t("roam.summonHint")}</p>
      {error !== null && blocker === undefined ? (
        <p className="roam-alert" role="alert">
          {t(summonReasonKey(error))}
        </p>
      ) : null}
    </div>
  );
}

/** "Now", moved on exactly when the shown minute count changes, and only while the page is visible. */
function usePauseClock(deadline: number | undefined): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      clearTimeout(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      const current = Date.now();
      setNow(current);
      if (deadline !== undefined && minutesLeft(deadline, current) > 0) {
        timer = setTimeout(tick, nextMinuteIn(deadline, current));
      }
    };
    tick();
    document.addEventListener("visibilitychange", tick);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [deadline]);
  return now;
}

function PauseRow({ status, updating }: { status: PetRoamStatus; updating: boolean }) {
  const { t } = useTranslation();
  const deadline = pauseDeadline(status);
  const now = usePauseClock(deadline);
  const minutes = minutesLeft(deadline, now);
  const paused = deadline !== undefined || status.hidden === "tray";
  const [failed, setFailed] = useState(false);
  const bubble = useAction((action: string) => commands.petRoamBubble(action), {
    onSuccess: () => setFailed(false),
    onError: () => setFailed(true),
  });
  const send = (action: string) => {
    setFailed(false);
    void bubble.run(action);
  };
  return (
    <div className="roam-pause">
      <h3>{t("roam.snooze.title")}</h3>
      <p className="roam-note">{t("roam.snooze.hint")}</p>
      {paused ? (
        <p className="roam-pause-status" role="status">
          {minutes > 0 ? t("roam.snooze.remaining", { minutes }) : t("roam.snooze.paused")}
        </p>
      ) : null}
      <div className="roam-pause-buttons" role="group" aria-label={t("roam.snooze.title")}>
        {PAUSE_MINUTES.map((length) => (
          <Button
            key={length}
            variant="secondary"
            size="sm"
            disabled={updating || bubble.pending || status.off === "mdm"}
            onClick={() => send(`snooze_${length}`)}
          >
            {t("roam.snooze.duration", { minutes: length })}
          </Button>
        ))}
        {paused ? (
          <Button variant="secondary" size="sm" disabled={updating || bubble.pending} onClick={() => send("resume_snooze")}>
            {t("roam.snooze.resume")}
          </Button>
        ) : null}
      </div>
      {failed ? (
        <p className="roam-alert" role="alert">
          {t("roam.snooze.error")}
        </p>
      ) : null}
    </div>
  );
}

function CopyBlock({ label, text }: { label: string; text: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    navigator.clipboard.writeText(text).then(
      () => setCopied(true),
      (error: unknown) => console.error("Failed to copy to clipboard:", error),
    );
  };
  return (
    <div className="roam-copy">
      <div className="roam-copy-head">
        <span>{label}</span>
        <Button variant="secondary" size="sm" onClick={copy}>
          {t(copied ? "roam.copied" : "roam.copy")}
        </Button>
      </div>
      <pre className="roam-code">{text}</pre>
    </div>
  );
}

function HookInstructions({ status }: { status: PetRoamStatus }) {
  const { t } = useTranslation();
  return (
    <div className="roam-hooks">
      <p className="roam-note">{t("roam.hookHow")}</p>
      <CopyBlock label={t("roam.hookClaude")} text={status.hook_claude} />
      <CopyBlock label={t("roam.hookCodex")} text={status.hook_codex} />
      <p className="roam-note">{t("roam.hookCodexWarn")}</p>
      <p className="roam-note">{t("roam.hookRemove")}</p>
      {status.hook_seen ? (
        <p className="roam-seen" role="status">
          {t("roam.hookSeen")}
        </p>
      ) : null}
    </div>
  );
}
