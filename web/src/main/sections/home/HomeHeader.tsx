import { useTranslation } from "react-i18next";
import { useDictationKey, useSettings } from "../../../shared/hooks";
import { DEFAULT_LOOK, resolvedTheme, sanitizeLook } from "../../../shared/mascot/look";
import { MascotSprite } from "../../../shared/mascot/MascotSprite";
import { capsuleBreed } from "../../../shared/pets/sprites";
import { StripPlayer } from "../../../shared/pets/StripPlayer";
import { currentPetRoam } from "../buddy/petStatus";

export type DayPeriod = "morning" | "afternoon" | "evening" | "night";

const GREETINGS: Record<DayPeriod, string> = {
  morning: "home.greeting.morning",
  afternoon: "home.greeting.afternoon",
  evening: "home.greeting.evening",
  night: "home.greeting.night",
};

export function dayPeriod(hour: number): DayPeriod {
  if (hour >= 5 && hour <= 11) return "morning";
  if (hour >= 12 && hour <= 16) return "afternoon";
  if (hour >= 17 && hour <= 20) return "evening";
  return "night";
}

/** The user's buddy, a greeting by the hour and the dictation key to hold. */
export function HomeHeader() {
  const { t } = useTranslation();
  const { settings } = useSettings();
  const { label } = useDictationKey();
  const look = settings?.mascot_style ? sanitizeLook(settings.mascot_style) : DEFAULT_LOOK;
  const theme = resolvedTheme(settings?.overlay_mascot ?? "mic", look);
  const petRoam = currentPetRoam(settings);
  // The chosen real pet, sitting still; otherwise the capsule's own buddy.
  const pet = capsuleBreed(petRoam);
  const period = dayPeriod(new Date().getHours());
  return (
    <header className="home-header">
      {theme === "classic" ? null : (
        <div className="home-buddy" aria-hidden="true">
          {pet !== undefined ? (
            <StripPlayer pet={pet} anim="sit" size={56} still style={petRoam.style} />
          ) : (
            <MascotSprite theme={theme} look={look} pose="talk" scale={3} />
          )}
        </div>
      )}
      <div>
        <h1 className="home-greeting" data-period={period}>
          {t(GREETINGS[period])}
        </h1>
        <p className="home-hint">{t("home.hint", { key: label })}</p>
      </div>
    </header>
  );
}
