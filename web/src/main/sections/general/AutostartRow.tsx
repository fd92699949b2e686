import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { AutostartState } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { ToggleRow } from "../../../shared/ui/SettingRow";
import { toast } from "../../../shared/ui/toasts";
import { useWindowFocus } from "./useWindowFocus";

const STATUS: Partial<Record<AutostartState, { key: string; openSettings: boolean }>> = {
  on: { key: "settings.advanced.autostart.status.on", openSettings: false },
  needs_approval: { key: "settings.advanced.autostart.status.needsApproval", openSettings: true },
  move_to_applications: { key: "settings.advanced.autostart.status.moveToApplications", openSettings: false },
  dev_build: { key: "settings.advanced.autostart.status.dev", openSettings: false },
  failed: { key: "settings.advanced.autostart.status.failed", openSettings: true },
};

async function openLoginItems(): Promise<void> {
  try {
    await commands.openLoginItemsSettings();
  } catch (error) {
    console.error("Failed to open login items:", error);
  }
}

/**
 * Start at login, changed through the system's login items rather than the settings store.
 * `inert` (a preview) shows the state but lets nothing change it.
 */
export function AutostartRow({ initialState, inert = false }: { initialState?: AutostartState; inert?: boolean }) {
  const { t } = useTranslation();
  const [state, setState] = useState<AutostartState | null>(initialState ?? null);

  const { run: read } = useAction(() => commands.getAutostartState(), {
    onSuccess: setState,
    onError: (error) => console.error("Failed to read autostart state:", error),
  });
  useEffect(() => {
    if (initialState === undefined) {
      void read();
    }
  }, [initialState, read]);
  useWindowFocus(read);

  const change = useAction((enabled: boolean) => commands.changeAutostartSetting(enabled), {
    onSuccess: (answer, enabled) => {
      setState(answer);
      if (enabled && answer === "on") {
        toast.info(t("settings.advanced.autostart.addedToast"));
      } else if (!enabled && answer === "on") {
        toast.error(t("settings.advanced.autostart.offFailed"), {
          action: { label: t("settings.advanced.autostart.openSettings"), onClick: openLoginItems },
        });
      }
    },
    onError: (error) => {
      console.error("autostart change failed", error);
      setState("failed");
    },
  });

  const status = state ? STATUS[state] : undefined;
  return (
    <div className="autostart-row" data-state={state ?? undefined}>
      <ToggleRow
        grouped
        label={t("settings.advanced.autostart.label")}
        description={t("settings.advanced.autostart.description")}
        checked={state === "on"}
        disabled={inert || state === null || state === "move_to_applications" || state === "dev_build"}
        updating={change.pending}
        onChange={(enabled) => void change.run(enabled)}
      />
      {status ? (
        <div className="autostart-status">
          <span>{t(status.key)}</span>
          {status.openSettings ? (
            <Button variant="secondary" size="sm" onClick={openLoginItems}>
              {t("settings.advanced.autostart.openSettings")}
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
