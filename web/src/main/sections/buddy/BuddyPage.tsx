// The Buddy page: the capsule buddy (which one, how lively, a preview, the studio and the
// move book), then the roaming pet.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useReducedMotion, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { BuddyMood, MascotStyle, OverlayMascot } from "../../../shared/ipc/types";
import { DEFAULT_LOOK, displayName, resolvedTheme } from "../../../shared/mascot/look";
import { Button } from "../../../shared/ui/Button";
import { ChoiceGroup } from "../../../shared/ui/ChoiceGroup";
import { SettingRow } from "../../../shared/ui/SettingRow";
import { PreviewLoop } from "./CapsulePreview";
import { bookCount, readProgress } from "./movebook/book";
import { MoveBook } from "./movebook/MoveBook";
import { GardenEntry } from "./roam/garden/GardenDialog";
import { RoamPetPanel } from "./roam/RoamPetPanel";
import { Studio, type StudioTab } from "./studio/Studio";
import { ThemeTiles } from "./ThemeTiles";

const MOODS: readonly BuddyMood[] = ["calm", "normal", "wild"];

function CapsuleBuddy() {
  const { t } = useTranslation();
  const { settings, getSetting, updateSetting, refreshSettings } = useSettings();
  const reduced = useReducedMotion();
  const [studio, setStudio] = useState<StudioTab | null>(null);
  const [marks, setMarks] = useState<string[] | null>(null);

  const setting = settings?.overlay_mascot ?? "mic";
  const look = settings?.mascot_style ?? DEFAULT_LOOK;
  const mood = settings?.buddy_mood ?? "normal";
  const progress = readProgress(settings?.buddy_progress);
  const theme = resolvedTheme(setting, look);
  const name = displayName(theme, look, t);
  const count = bookCount(theme, reduced, progress);

  useEffect(() => {
    const refresh = () => void refreshSettings();
    window.addEventListener("focus", refresh);
    return () => window.removeEventListener("focus", refresh);
  }, [refreshSettings]);

  // The marks are taken before the stored list is cleared, so they stay for this opening.
  const openBook = useAction(
    async () => {
      await refreshSettings();
      return readProgress(getSetting("buddy_progress")).fresh;
    },
    {
      onSuccess: async (fresh) => {
        setMarks(fresh);
        try {
          await commands.clearBuddyFresh();
        } catch {
          // The marks come back at the next opening; nothing else depends on them.
        }
        await refreshSettings();
      },
    },
  );
  const save = async (saved: MascotStyle, chosen: OverlayMascot) => {
    await updateSetting("mascot_style", saved);
    if (chosen !== getSetting("overlay_mascot")) await updateSetting("overlay_mascot", chosen);
  };

  return (
    <SettingRow title={t("settings.mascot.title")} description={t("settings.mascot.description")} descriptionMode="inline" layout="stacked">
      <div className="buddy-section">
        <ThemeTiles
          current={setting}
          look={look}
          onChoose={(chosen) => void updateSetting("overlay_mascot", chosen)}
          onDrawFirst={() => setStudio("draw")}
        />
        <div className="buddy-mood">
          {theme === "classic" ? (
            <p className="buddy-hint">{t("settings.mascot.mood.classic")}</p>
          ) : (
            <>
              <span className="buddy-label">{t("settings.mascot.mood.label")}</span>
              <ChoiceGroup
                label={t("settings.mascot.mood.label")}
                items={MOODS.map((id) => ({ id, label: t(`settings.mascot.mood.options.${id}`) }))}
                value={mood}
                onChange={(id) => {
                  if (id !== mood) void updateSetting("buddy_mood", id as BuddyMood);
                }}
              />
              <p className="buddy-hint">{reduced ? t("settings.mascot.mood.reduced", { name }) : t(`settings.mascot.mood.hints.${mood}`)}</p>
            </>
          )}
        </div>
        <div className="buddy-actions">
          <GardenEntry mascot={setting} look={look} />
          <Button variant="secondary" size="sm" onClick={() => setStudio("body")}>
            {t("settings.mascot.customize")}
          </Button>
          {theme !== "classic" && (
            <Button variant="secondary" size="sm" className="buddy-book-open" disabled={openBook.pending} onClick={() => void openBook.run()}>
              {t("settings.mascot.book.open", { seen: count.seen, total: count.total })}
              {progress.fresh.length > 0 && <span className="buddy-badge">{t("settings.mascot.book.new", { count: progress.fresh.length })}</span>}
            </Button>
          )}
        </div>
        <PreviewLoop theme={theme} look={look} reduced={reduced} />
        <p className="buddy-hint">{t("settings.mascot.tip", { name })}</p>
      </div>
      {studio !== null && <Studio tab={studio} setting={setting} look={look} onClose={() => setStudio(null)} save={save} />}
      {marks !== null && theme !== "classic" && (
        <MoveBook theme={theme} look={look} progress={progress} marks={marks} reduced={reduced} onClose={() => setMarks(null)} />
      )}
    </SettingRow>
  );
}

export function BuddyPage() {
  const { t } = useTranslation();
  return (
    <section className="page buddy-page" data-page="buddy">
      <h1 className="page-title">{t("sidebar.buddy")}</h1>
      <CapsuleBuddy />
      <RoamPetPanel />
    </section>
  );
}
