import { useTranslation } from "react-i18next";
import { useAction, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { ConfirmButton } from "../../../shared/ui/ConfirmButton";
import { ToggleRow } from "../../../shared/ui/SettingRow";
import { toast } from "../../../shared/ui/toasts";

/** History on this Mac: the switch with its Delete all, and the 24-hour option while it is on. */
export function HistoryRows() {
  const { t } = useTranslation();
  const { settings, updateSetting, isUpdating, refreshSettings } = useSettings();
  const clear = useAction(() => commands.clearHistory(), {
    onSuccess: () => {
      toast.success(t("settings.historyToggle.cleared"));
    },
  });
  const dayOnly = useAction((enabled: boolean) => commands.setHistoryDayOnly(enabled), { onSuccess: refreshSettings });
  const historyOn = settings?.history_enabled ?? true;

  return (
    <>
      <ToggleRow
        grouped
        label={t("settings.historyToggle.label")}
        description={t("settings.historyToggle.description")}
        checked={historyOn}
        updating={isUpdating("history_enabled")}
        onChange={(value) => void updateSetting("history_enabled", value)}
        extra={
          <ConfirmButton
            label={t("settings.historyToggle.clear")}
            question={t("settings.historyToggle.clearConfirm")}
            action={() => void clear.run()}
          />
        }
      />
      {historyOn ? (
        <ToggleRow
          grouped
          label={t("settings.historyToggle.dayOnly")}
          description={t("settings.historyToggle.dayOnlyDescription")}
          checked={settings?.recording_retention_period === "day1"}
          onChange={(value) => void dayOnly.run(value)}
        />
      ) : null}
    </>
  );
}
