// The walking pet on the Buddy page: the switch, who walks and how it looks, calling it
// onto the screen, pausing it, the coding-agent hooks, the breed's downloads, and the
// entry to the buddy garden. Everything it changes is the one settings value `pet_roam`.
import { useTranslation } from "react-i18next";
import { useSettings } from "../../../../shared/hooks";
import type { MascotStyle, PetRoamSettings, PetRoamStatus } from "../../../../shared/ipc/types";
import { DEFAULT_LOOK } from "../../../../shared/mascot/look";
import { breedOfCharacter } from "../../../../shared/pets/sprites";
import { ChoiceGroup } from "../../../../shared/ui/ChoiceGroup";
import { SettingsGroup, ToggleRow } from "../../../../shared/ui/SettingRow";
import { currentPetRoam, usePetStatus } from "../petStatus";
import { RemoveExtras } from "./BreedExtras";
import { ROAM_MODES, switchedOn, whyKey } from "./rules";
import { Chooser, type Write } from "./Chooser";
import { HookInstructions } from "./HookInstructions";
import { PauseRow } from "./PauseRow";
import { SummonBlock } from "./SummonBlock";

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

/** The switched-on pet's options: the pause, where it walks, its buddy, when it hides, the hooks. */
function RoamOptions({ record, status, write, updating, breed }: { record: PetRoamSettings; status: PetRoamStatus; write: Write; updating: boolean; breed: string | undefined }) {
  const { t } = useTranslation();
  return (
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
  );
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
        {on ? <RoamOptions record={record} status={status} write={write} updating={updating} breed={breed} /> : null}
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
