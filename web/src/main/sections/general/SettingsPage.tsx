import { useTranslation } from "react-i18next";
import { useSettings } from "../../../shared/hooks";
import { languages, matchLanguage } from "../../../shared/i18n";
import { Dropdown } from "../../../shared/ui/Dropdown";
import { SettingRow, SettingsGroup, ToggleRow } from "../../../shared/ui/SettingRow";
import { applyTheme, asTheme } from "../../../shared/theme";
import { THEMES } from "../../../shared/storage";
import { HistoryRows } from "./HistoryRows";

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

/**
 * The Settings section: five groups in a fixed order. The dictation key, microphone,
 * start-at-login, sound, history, data export and permission rows join their groups as
 * those controls are built; the order of the groups never changes.
 */
export function SettingsPage() {
  const { t } = useTranslation();
  useSettings();
  return (
    <section className="page settings-page" data-page="general">
      <SettingsGroup title={t("settings.groups.hotkey")} description={t("settings.groups.hotkeyHint")} />
      <SettingsGroup title={t("settings.groups.mic")} description={t("settings.groups.micHint")} />
      <SettingsGroup title={t("settings.groups.general")}>
        <LanguageRow />
        <ThemeRow />
        <HistoryRows />
        <SettingToggle name="polishOff" setting="polish_off" />
        <SettingToggle name="contextAware" setting="context_aware" inline />
      </SettingsGroup>
      <SettingsGroup title={t("settings.dataExport.title")} />
      <SettingsGroup id="permissions" title={t("settings.groups.permissions")} description={t("settings.groups.permissionsHint")} />
    </section>
  );
}
