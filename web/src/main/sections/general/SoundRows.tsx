import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useCommand, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { Button, ResetButton } from "../../../shared/ui/Button";
import { Icon } from "../../../shared/ui/Icon";
import { Dropdown } from "../../../shared/ui/Dropdown";
import { SettingRow, ToggleRow } from "../../../shared/ui/SettingRow";

type MicSetting = "selected_microphone" | "clamshell_microphone";

/** A stored microphone as the dropdown selects it: "default", empty or absent is the Default entry. */
function selectedDevice(stored: string | null | undefined): string {
  return !stored || stored === "default" ? "Default" : stored;
}

function MicrophoneDropdown({ setting, title, description, defaultLabel, loadingText }: { setting: MicSetting; title: string; description: string; defaultLabel: string; loadingText: string }) {
  const { t } = useTranslation();
  const { settings, audioDevices, isLoading, isUpdating, updateSetting, resetSetting, refreshAudioDevices } = useSettings();
  const updating = isUpdating(setting);
  const empty = audioDevices.length === 0;
  const options = audioDevices.map((device) => ({ value: device.name, label: device.index === "default" ? defaultLabel : device.name }));
  return (
    <SettingRow grouped title={title} description={description}>
      <Dropdown
        label={title}
        options={options}
        selectedValue={selectedDevice(settings?.[setting])}
        placeholder={isLoading || empty ? loadingText : t("settings.sound.microphone.placeholder")}
        disabled={updating || isLoading || empty}
        onRefresh={() => void refreshAudioDevices()}
        onSelect={(name) => void updateSetting(setting, name)}
      />
      <ResetButton label={title} disabled={updating || isLoading} onClick={() => void resetSetting(setting)} />
    </SettingRow>
  );
}

/** The Settings page's microphone, with the system default first. */
export function MicrophoneSelector() {
  const { t } = useTranslation();
  return (
    <MicrophoneDropdown
      setting="selected_microphone"
      title={t("settings.sound.microphone.title")}
      description={t("settings.sound.microphone.description")}
      defaultLabel={t("settings.sound.microphone.default")}
      loadingText={t("settings.sound.microphone.loading")}
    />
  );
}

/** The microphone used while the lid is closed; shown on laptops only. */
export function ClamshellMicrophoneSelector() {
  const { t } = useTranslation();
  const { value: laptop, error } = useCommand(() => commands.isLaptop(), []);
  useEffect(() => {
    if (error !== undefined) console.error("Failed to check if laptop:", error);
  }, [error]);
  if (!(laptop?.status === "ok" && laptop.data)) {
    return null;
  }
  return (
    <MicrophoneDropdown
      setting="clamshell_microphone"
      title={t("settings.debug.clamshellMicrophone.title")}
      description={t("settings.debug.clamshellMicrophone.description")}
      defaultLabel="Default"
      loadingText={t("common.loading")}
    />
  );
}

type SwitchSetting = "audio_feedback" | "mute_while_recording" | "always_on_microphone";

/** A switch that changes one setting through the store. */
export function SettingSwitch({ setting, label, description }: { setting: SwitchSetting; label: string; description: string }) {
  const { settings, isUpdating, updateSetting } = useSettings();
  return (
    <ToggleRow
      grouped
      label={label}
      description={description}
      checked={settings?.[setting] ?? false}
      updating={isUpdating(setting)}
      onChange={(value) => void updateSetting(setting, value)}
    />
  );
}

const PREVIEW_TITLE = "Preview sound theme (plays start then stop)";

/** The start and stop sounds: marimba, pop, or the user's own files when both exist. */
export function SoundThemeRow() {
  const { t } = useTranslation();
  const { settings, customSounds, updateSetting, playTestSound } = useSettings();
  const options = [
    { value: "marimba", label: "Marimba" },
    { value: "pop", label: "Pop" },
    ...(customSounds.start && customSounds.stop ? [{ value: "custom", label: "Custom" }] : []),
  ];
  const preview = async () => {
    await playTestSound("start");
    await playTestSound("stop");
  };
  return (
    <SettingRow grouped title={t("settings.debug.soundTheme.label")} description={t("settings.debug.soundTheme.description")}>
      <Dropdown
        label={t("settings.debug.soundTheme.label")}
        options={options}
        selectedValue={settings?.sound_theme ?? "marimba"}
        onSelect={(theme) => void updateSetting("sound_theme", theme as "marimba" | "pop" | "custom")}
      />
      <Button variant="ghost" size="sm" className="sound-preview" title={PREVIEW_TITLE} aria-label={PREVIEW_TITLE} onClick={() => void preview()}>
        <Icon name="play" size={14} />
      </Button>
    </SettingRow>
  );
}
