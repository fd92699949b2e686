import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useEvent, useReducedMotion, useSettings } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events } from "../../shared/ipc/events";
import type { MascotStyle, OverlayMascot, PetRoamSettings } from "../../shared/ipc/types";
import { BASE_THEMES, COLOUR_IDS, type MouthName } from "../../shared/mascot/art";
import { DEFAULT_LOOK, displayName, sanitizeLook } from "../../shared/mascot/look";
import { MascotSprite } from "../../shared/mascot/MascotSprite";
import { NAME_GRAPHEMES, graphemeCount, sanitizeName } from "../../shared/mascot/name";
import { chibiStill } from "../../shared/pets/sprites";
import { Button, TextInput } from "../../shared/ui/Button";
import { currentPetRoam, PET_DEFAULTS } from "../sections/buddy/petStatus";
import { Swatch } from "../sections/buddy/studio/StudioTabs";
import { type StepProps } from "./shared";

/** What step 2 hands to the try step. */
export interface BuddyChoice {
  base: OverlayMascot;
  look: MascotStyle;
  petName: string | null;
}

export const PHOTO_PETS = [
  { kind: "cat", breed: "orange", nameKey: "roam.real.orange" },
  { kind: "dog", breed: "golden", nameKey: "roam.real.golden" },
] as const;
type Breed = (typeof PHOTO_PETS)[number]["breed"];

/**
 * The pet can walk when this computer supports it, the desktop can draw it (a desktop
 * without a compositor reports "unsupported") and no managed preference forbids it.
 */
export function petUsable(status: unknown): boolean {
  const pet = status as { supported?: unknown; off?: unknown } | null | undefined;
  return typeof pet === "object" && pet !== null && pet.supported === true && pet.off !== "mdm" && pet.off !== "unsupported";
}

const TALK_TICKS = 28;
const TALK_TICK_MS = 110;
// One mouth a tick, round and round: enough of a rhythm to read as talking.
const TALK_MOUTHS: readonly MouthName[] = ["open", "wide", "open", "closed"];

/** The preview's mouth: it talks for 28 ticks from when it is drawn; never under reduced motion. */
function useTalkingMouth(): MouthName | undefined {
  const reduced = useReducedMotion();
  const [tick, setTick] = useState(0);
  useEffect(() => {
    if (reduced) {
      return;
    }
    let ticks = 0;
    const timer = setInterval(() => {
      ticks += 1;
      if (ticks >= TALK_TICKS) {
        clearInterval(timer);
      }
      setTick(ticks);
    }, TALK_TICK_MS);
    return () => clearInterval(timer);
  }, [reduced]);
  return reduced || tick >= TALK_TICKS ? undefined : TALK_MOUTHS[tick % TALK_MOUTHS.length];
}

/** Drawn afresh (and so talking again) whenever the theme or the body colour changes. */
function TalkingPreview({ theme, look, name }: { theme: OverlayMascot; look: MascotStyle; name: string }) {
  const mouth = useTalkingMouth();
  const talking = theme !== "classic" && mouth !== undefined;
  return (
    <div className="wizard-buddy-preview">
      <MascotSprite theme={theme} look={look} pose={talking ? "talk" : "neutral"} mouth={talking ? mouth : undefined} scale={5} />
      <span>{name}</span>
    </div>
  );
}

function logSaveFailure(answer: { status: string; error?: unknown }): void {
  if (answer.status === "error") {
    console.error("saving the buddy failed", answer.error);
  }
}

/** Step 2: a photo pet or a cartoon buddy, saved in order when the user moves on. */
export function BuddyStep({ preview, next, onChoice }: StepProps & { onChoice: (choice: BuddyChoice) => void }) {
  const { t } = useTranslation();
  const { refreshSettings } = useSettings();
  const [status, setStatus] = useState<unknown>(undefined);
  const [loaded, setLoaded] = useState(preview);
  const [theme, setTheme] = useState<OverlayMascot>("mic");
  const [look, setLook] = useState<MascotStyle>(DEFAULT_LOOK);
  const [pet, setPet] = useState<PetRoamSettings>(PET_DEFAULTS);
  const [roam, setRoam] = useState(PET_DEFAULTS.enabled);
  const [photo, setPhoto] = useState<Breed | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [themeChanged, setThemeChanged] = useState(false);
  const [lookChanged, setLookChanged] = useState(false);
  const [petChosen, setPetChosen] = useState(false);
  const [saving, setSaving] = useState(false);

  // Undefined until the first answer or event: the step picks no buddy picker before it
  // knows what this desktop can show. A failed first read counts as "cannot".
  const { run: readStatus } = useAction(() => commands.getPetRoamStatus(), {
    onSuccess: setStatus,
    onError: (error) => {
      console.error("Failed to read the pet status:", error);
      setStatus((known: unknown) => (known === undefined ? null : known));
    },
  });
  useEffect(() => {
    const read = () => void readStatus();
    read();
    window.addEventListener("focus", read);
    return () => window.removeEventListener("focus", read);
  }, [readStatus]);
  useEvent(events.petRoamStatus, setStatus);

  const { run: readSettings } = useAction(() => commands.getAppSettings(), {
    onSuccess: (stored) => {
      const savedPet = currentPetRoam(stored);
      const character = savedPet.character;
      setTheme(stored.overlay_mascot ?? "mic");
      setLook(sanitizeLook(stored.mascot_style ?? DEFAULT_LOOK));
      setPet(savedPet);
      setRoam(savedPet.enabled);
      setPhoto(PHOTO_PETS.find((row) => `real-${row.breed}` === character)?.breed ?? null);
      setPickerOpen(!PHOTO_PETS.some((row) => `real-${row.breed}` === character) && !character.startsWith("real-"));
      setLoaded(true);
    },
    onError: (error) => {
      console.error("Failed to load settings:", error);
      setLoaded(true);
    },
  });
  useEffect(() => {
    if (preview) {
      return;
    }
    void readSettings();
  }, [preview, readSettings]);

  const known = preview || status !== undefined;
  const usable = preview || petUsable(status);
  const showPicker = !usable || pickerOpen;

  const pickTheme = (chosen: OverlayMascot) => {
    setTheme(chosen);
    setThemeChanged(true);
    if (usable) {
      // The cartoon takes the photo pet's place.
      setPhoto(null);
      setPetChosen(true);
    }
  };
  const changeLook = (patch: Partial<MascotStyle>) => {
    setLook((old) => ({ ...old, ...patch }));
    setLookChanged(true);
  };
  const random = () => {
    const picked = BASE_THEMES[Math.min(3, Math.floor(Math.random() * 4))];
    pickTheme(picked);
    changeLook({ body: COLOUR_IDS[Math.min(COLOUR_IDS.length - 1, Math.floor(Math.random() * COLOUR_IDS.length))] });
  };

  const save = async () => {
    const normalised = sanitizeLook(look);
    const petRow = PHOTO_PETS.find((row) => row.breed === photo);
    const petName = petRow ? t(petRow.nameKey) : null;
    onChoice({ base: theme, look: normalised, petName });
    if (preview) {
      next();
      return;
    }
    setSaving(true);
    let saved = false;
    try {
      if (themeChanged) {
        logSaveFailure(await commands.changeOverlayMascotSetting(theme));
        saved = true;
      }
      if (lookChanged) {
        logSaveFailure(await commands.changeMascotStyleSetting(normalised));
        saved = true;
      }
      if (usable && (roam !== pet.enabled || petChosen)) {
        const chosen: PetRoamSettings = { ...pet, enabled: roam };
        if (petChosen) {
          chosen.character = photo ? `real-${photo}` : "";
          if (photo) {
            chosen.style = "chibi";
            chosen.buddy = true;
          }
        }
        logSaveFailure(await commands.changePetRoamSetting(chosen));
        saved = true;
      }
      if (saved) {
        await refreshSettings();
      }
    } catch (error) {
      console.error("saving the buddy failed", error);
    }
    setSaving(false);
    next();
  };

  const disabled = !loaded || !known;
  const name = theme === "classic" ? t("settings.mascot.options.classic") : displayName(theme, look, t);
  if (!known) {
    return (
      <Button size="lg" className="wizard-next" disabled>
        {t("onboarding.next")}
      </Button>
    );
  }
  return (
    <>
      <h1 className="wizard-headline">{usable ? t("onboarding.buddy.petHeadline") : t("onboarding.buddy.headline")}</h1>
      <p className="wizard-text">{usable ? t("onboarding.buddy.petWhy") : t("onboarding.buddy.why")}</p>
      {usable ? (
        <div className="wizard-pets" role="radiogroup">
          {PHOTO_PETS.map((row) => (
            <button
              key={row.breed}
              type="button"
              role="radio"
              className="wizard-pet"
              aria-checked={photo === row.breed}
              disabled={disabled}
              onClick={() => {
                setPhoto(row.breed);
                setPetChosen(true);
              }}
            >
              {/* Decorative: the card's own text names the pet, so the picture says nothing. */}
              <img className="wizard-pet-picture" src={chibiStill(row.breed)} width={104} height={120} alt={""} />
              <span>{t(row.kind === "cat" ? "onboarding.buddy.like.cat" : "onboarding.buddy.like.dog")}</span>
              <span className="wizard-hint">{t(row.nameKey)}</span>
            </button>
          ))}
        </div>
      ) : null}
      {usable && !showPicker ? (
        <button type="button" className="link-button" onClick={() => setPickerOpen(true)}>
          {t("onboarding.buddy.orCartoon")}
        </button>
      ) : null}
      {showPicker ? (
        <div className="wizard-cartoon">
          <TalkingPreview key={`${theme} ${look.body}`} theme={theme} look={look} name={name} />
          {(theme === "classic" || theme === "custom") && !themeChanged ? (
            <p className="wizard-hint">{t("onboarding.buddy.kept", {
                name: t(theme === "classic" ? "settings.mascot.options.classic" : "settings.mascot.options.custom"),
              })}</p>
          ) : null}
          <div role="radiogroup" aria-label={t("onboarding.buddy.pick")} className="wizard-choices">
            {BASE_THEMES.map((option) => (
              <button
                key={option}
                type="button"
                role="radio"
                aria-checked={theme === option}
                disabled={disabled}
                onClick={() => pickTheme(option)}
              >
                {t(`settings.mascot.options.${option}`)}
              </button>
            ))}
          </div>
          {theme !== "classic" ? (
            <>
              <div role="radiogroup" aria-label={t("onboarding.buddy.color")} className="wizard-choices">
                {["", ...COLOUR_IDS].map((colour) => (
                  <button
                    key={colour || "own"}
                    type="button"
                    role="radio"
                    data-colour={colour}
                    aria-checked={look.body === colour}
                    aria-label={colour === "" ? t("settings.mascot.studio.ownColor") : t(`settings.mascot.colors.${colour}`)}
                    disabled={disabled}
                    onClick={() => changeLook({ body: colour })}
                  >
                    <Swatch id={colour} accent={false} />
                  </button>
                ))}
              </div>
              <label className="wizard-name">
                <span>{t("onboarding.buddy.nameLabel")}</span>
                <TextInput
                  value={look.name}
                  placeholder={displayName(theme, { ...look, name: "" }, t)}
                  disabled={disabled}
                  onChange={(event) => changeLook({ name: sanitizeName(event.target.value, false) })}
                />
                <span className="wizard-hint">
                  {t("settings.mascot.studio.nameCount", { count: graphemeCount(look.name), max: NAME_GRAPHEMES })}
                </span>
              </label>
            </>
          ) : null}
          <p className="wizard-hint">{t("onboarding.buddy.more")}</p>
          <Button variant="secondary" size="sm" disabled={disabled} onClick={random}>
            {t("onboarding.buddy.random")}
          </Button>
        </div>
      ) : null}
      {usable && !preview ? (
        <label className="wizard-check">
          <input type="checkbox" checked={roam} disabled={disabled} onChange={(event) => setRoam(event.target.checked)} />
          <span>{t("roam.onboarding")}</span>
          <span className="wizard-hint">{t("roam.onboardingHint")}</span>
        </label>
      ) : null}
      <Button size="lg" className="wizard-next" disabled={saving || disabled} onClick={() => void save()}>
        {t("onboarding.next")}
      </Button>
    </>
  );
}
