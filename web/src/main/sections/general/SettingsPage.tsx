import { useTranslation } from "react-i18next";
import { useAction, useSettings } from "../../../shared/hooks";
import { languages, matchLanguage } from "../../../shared/i18n";
import { Dropdown } from "../../../shared/ui/Dropdown";
import { SettingRow, SettingsGroup, ToggleRow } from "../../../shared/ui/SettingRow";
import { applyTheme, asTheme } from "../../../shared/theme";
import { THEMES } from "../../../shared/storage";
import { commands } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import { openUrl } from "../../../shared/services/opener";
import { Button } from "../../../shared/ui/Button";
import { DATA_URL } from "../../links";
import { usePetStatus } from "../buddy/petStatus";
import { SummonBlock } from "../buddy/roam/SummonBlock";
import { AutostartRow } from "./AutostartRow";
import { DataExportPanel } from "./DataExportPanel";
import { DictationKeyPanel } from "./DictationKeyPanel";
import { HistoryRows } from "./HistoryRows";
import { KeyRows } from "./KeyRows";
import { PermissionsPanel } from "./PermissionsPanel";
import { MicrophoneSelector, SettingSwitch } from "./SoundRows";

function LanguageRow() {
  const { t, i18n } = useTranslation();
  const { settings, updateSetting } = useSettings();
  const selected = matchLanguage(settings?.app_language) ?? i18n.language;
  const options = languages().map((language) => ({ value: language.code, label: `${language.nativeName} (${language.name})` }));
  const choose = async (code: string) => {
    await i18n.changeLanguage(code);
    await updateSetting("app_language", code);
  };
  return (
    <SettingRow grouped title={t("appLanguage.title")} description={t("appLanguage.description")}>
      <Dropdown label={t("appLanguage.title")} options={options} selectedValue={selected} onSelect={(code) => void choose(code)} />
    </SettingRow>
  );
}

function ThemeRow() {
  const { t } = useTranslation();
  const { settings, updateSetting } = useSettings();
  const options = THEMES.map((theme) => ({ value: theme, label: t(`theme.options.${theme}`) }));
  const choose = (value: string) => {
    const theme = asTheme(value);
    applyTheme(theme);
    void updateSetting("theme", theme);
  };
  return (
    <SettingRow grouped title={t("theme.title")} description={t("theme.description")}>
      <Dropdown label={t("theme.title")} options={options} selectedValue={settings?.theme ?? "system"} onSelect={choose} />
    </SettingRow>
  );
}

function SettingToggle({ name, setting, inline = false }: { name: string; setting: "polish_off" | "context_aware"; inline?: boolean }) {
  const { t } = useTranslation();
  const { settings, updateSetting, isUpdating } = useSettings();
  return (
    <ToggleRow
      grouped
      label={t(`settings.${name}.label`)}
      description={t(`settings.${name}.description`)}
      descriptionMode={inline ? "inline" : "tooltip"}
      checked={settings?.[setting] ?? false}
      updating={isUpdating(setting)}
      onChange={(value) => void updateSetting(setting, value)}
    />
  );
}

function LinkRow({ title, description, button, onClick }: { title: string; description: string; button: string; onClick: () => void }) {
  return (
    <SettingRow grouped title={title} description={description}>
      <Button variant="secondary" size="sm" onClick={onClick}>
        {button}
      </Button>
    </SettingRow>
  );
}

function SummonRow() {
  const { refreshSettings } = useSettings();
  const status = usePetStatus();
  return <SummonBlock status={status} refresh={refreshSettings} />;
}

/** The Settings section: five groups in a fixed order. */
export function SettingsPage() {
  const { t } = useTranslation();
  useSettings();
  // Both only hand the request on: a failure leaves the page as it was.
  const openData = useAction(() => openUrl(DATA_URL), { onError: () => undefined });
  const checkUpdate = useAction(() => commands.triggerUpdateCheck(), { onError: () => undefined });
  return (
    <section className="page settings-page" data-page="general">
      <SettingsGroup title={t("settings.groups.hotkey")} description={t("settings.groups.hotkeyHint")}>
        <DictationKeyPanel />
        <KeyRows />
      </SettingsGroup>
      <SettingsGroup title={t("settings.groups.mic")} description={t("settings.groups.micHint")}>
        <MicrophoneSelector />
      </SettingsGroup>
      <SettingsGroup title={t("settings.groups.general")}>
        <SummonRow />
        <LinkRow
          title={t("help.feedback.title")}
          description={t("help.feedback.short")}
          button={t("help.feedback.open")}
          onClick={() => void plainEvents.navigate.emit("help")}
        />
        <LinkRow
          title={t("insights.dashboard.title")}
          description={t("insights.dashboard.subtitle")}
          button={t("insights.dashboard.open")}
          onClick={() => void plainEvents.navigate.emit("stats")}
        />
        <AutostartRow />
        <SettingSwitch setting="audio_feedback" label={t("settings.sound.audioFeedback.label")} description={t("settings.sound.audioFeedback.description")} />
        <SettingSwitch setting="mute_while_recording" label={t("settings.muteWhileRecording.label")} description={t("settings.muteWhileRecording.description")} />
        <LanguageRow />
        <ThemeRow />
        <HistoryRows />
        <SettingToggle name="polishOff" setting="polish_off" />
        <SettingToggle name="contextAware" setting="context_aware" inline />
        <LinkRow
          title={t("settings.data.title")}
          description={t("settings.data.description")}
          button={t("settings.data.open")}
          onClick={() => void openData.run()}
        />
        <LinkRow
          title={t("settings.update.title")}
          description={t("settings.update.description")}
          button={t("settings.update.check")}
          onClick={() => void checkUpdate.run()}
        />
      </SettingsGroup>
      <SettingsGroup title={t("settings.dataExport.title")} description={t("settings.dataExport.description")}>
        <DataExportPanel />
      </SettingsGroup>
      <SettingsGroup id="permissions" title={t("settings.groups.permissions")} description={t("settings.groups.permissionsHint")}>
        <PermissionsPanel />
      </SettingsGroup>
    </section>
  );
}
