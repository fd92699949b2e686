import { useTranslation } from "react-i18next";
import { useSettings } from "../../../shared/hooks";
import type { AppSettings } from "../../../shared/ipc/types";
import { platform } from "../../../shared/services/os";
import { Button } from "../../../shared/ui/Button";
import { Dropdown } from "../../../shared/ui/Dropdown";
import { SettingRow, SettingsGroup, ToggleRow } from "../../../shared/ui/SettingRow";
import { SliderRow } from "../../../shared/ui/SliderRow";
import type { SectionProps } from "../../shell/sections";
import { ClamshellMicrophoneSelector, SettingSwitch, SoundThemeRow } from "../general/SoundRows";
import { KeyboardDiagnostic } from "./KeyboardDiagnostic";
import { LiveLogs } from "./LiveLogs";

// The level names are the same in every language.
const LOG_LEVELS = [
  { value: "error", label: "Error" },
  { value: "warn", label: "Warn" },
  { value: "info", label: "Info" },
  { value: "debug", label: "Debug" },
  { value: "trace", label: "Trace" },
];

type MsSetting = "paste_delay_ms" | "paste_delay_after_ms" | "hold_threshold_ms" | "extra_recording_buffer_ms";

const FALLBACK_MS: Record<MsSetting, number> = { paste_delay_ms: 60, paste_delay_after_ms: 60, hold_threshold_ms: 300, extra_recording_buffer_ms: 0 };

function MsSlider({ setting, title, description, min, max, step }: { setting: MsSetting; title: string; description: string; min: number; max: number; step: number }) {
  const { settings, isUpdating, updateSetting, resetSetting } = useSettings();
  return (
    <SliderRow
      grouped
      label={title}
      description={description}
      value={settings?.[setting] ?? FALLBACK_MS[setting]}
      min={min}
      max={max}
      step={step}
      format={(value) => `${value}ms`}
      onChange={(value) => void updateSetting(setting, value)}
      onReset={() => void resetSetting(setting)}
      resetLabel={title}
      resetting={isUpdating(setting)}
    />
  );
}

function LogLevelRow() {
  const { t } = useTranslation();
  const { settings, isLoading, isUpdating, updateSetting } = useSettings();
  const current = settings?.log_level ?? "debug";
  return (
    <SettingRow grouped title={t("settings.debug.logLevel.title")} description={t("settings.debug.logLevel.description")}>
      <Dropdown
        label={t("settings.debug.logLevel.title")}
        options={LOG_LEVELS}
        selectedValue={current}
        disabled={isLoading || !settings || isUpdating("log_level")}
        onSelect={(level) => {
          if (level !== current) {
            void updateSetting("log_level", level as AppSettings["log_level"]);
          }
        }}
      />
    </SettingRow>
  );
}

function UpdateChecksRow() {
  const { t } = useTranslation();
  const { settings, updateChecksLocked, isUpdating, updateSetting } = useSettings();
  const locked = updateChecksLocked === true;
  return (
    <ToggleRow
      grouped
      label={t("settings.debug.updateChecks.label")}
      description={locked ? t("settings.debug.updateChecks.lockedDescription") : t("settings.debug.updateChecks.description")}
      checked={locked ? false : (settings?.update_checks_enabled ?? true)}
      disabled={updateChecksLocked !== false}
      updating={isUpdating("update_checks_enabled")}
      onChange={(value) => void updateSetting("update_checks_enabled", value)}
    />
  );
}

function ReliablePasteRow() {
  const { t } = useTranslation();
  const { settings, isUpdating, updateSetting } = useSettings();
  return (
    <ToggleRow
      grouped
      label={t("settings.debug.reliablePaste.title")}
      description={platform() === "macos" ? t("settings.debug.reliablePaste.macDescription") : t("settings.debug.reliablePaste.description")}
      checked={settings?.reliable_paste ?? false}
      updating={isUpdating("reliable_paste")}
      onChange={(value) => void updateSetting("reliable_paste", value)}
    />
  );
}

/** Troubleshooting: log level, paste timings, hold threshold, diagnostics and the live log. */
export function DebugPage({ startPreview }: SectionProps) {
  const { t } = useTranslation();
  const os = platform();
  const macOrWindows = os === "macos" || os === "windows";
  return (
    <section className="page" data-page="debug">
      <SettingsGroup title={t("settings.debug.title")}>
        <LogLevelRow />
        <SettingRow
          grouped
          title={t("settings.debug.onboardingPreview.title")}
          description={t("settings.debug.onboardingPreview.description")}
        >
          <Button variant="secondary" size="sm" onClick={startPreview}>
            {t("settings.debug.onboardingPreview.button")}
          </Button>
        </SettingRow>
        <UpdateChecksRow />
        <SoundThemeRow />
        <MsSlider setting="paste_delay_ms" title={t("settings.debug.pasteDelay.title")} description={t("settings.debug.pasteDelay.description")} min={10} max={5000} step={10} />
        <MsSlider
          setting="paste_delay_after_ms"
          title={t("settings.debug.pasteDelayAfter.title")}
          description={t("settings.debug.pasteDelayAfter.description")}
          min={10}
          max={5000}
          step={10}
        />
        {macOrWindows ? <ReliablePasteRow /> : null}
        <MsSlider setting="hold_threshold_ms" title={t("settings.debug.holdThreshold.title")} description={t("settings.debug.holdThreshold.description")} min={100} max={1000} step={50} />
        <MsSlider
          setting="extra_recording_buffer_ms"
          title={t("settings.debug.recordingBuffer.title")}
          description={t("settings.debug.recordingBuffer.description")}
          min={0}
          max={1500}
          step={50}
        />
        <SettingSwitch
          setting="always_on_microphone"
          label={t("settings.debug.alwaysOnMicrophone.label")}
          description={t("settings.debug.alwaysOnMicrophone.description")}
        />
        <ClamshellMicrophoneSelector />
        {os === "macos" ? <KeyboardDiagnostic /> : null}
        <SettingRow grouped layout="stacked" title={t("settings.debug.liveLogs.title")} description={t("settings.debug.liveLogs.description")}>
          <LiveLogs />
        </SettingRow>
      </SettingsGroup>
    </section>
  );
}
