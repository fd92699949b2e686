import { useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useCommand, useEvent, useVisibleInterval } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { events } from "../../../shared/ipc/events";
import type { PermissionsReport } from "../../../shared/ipc/types";
import { requestAccessibilityPermission, requestMicrophonePermission } from "../../../shared/services/permissions";
import { Button } from "../../../shared/ui/Button";
import { Icon, type IconName } from "../../../shared/ui/Icon";
import { AccessibilityGuide } from "../../access/AccessibilityGuide";
import { useWindowFocus } from "./useWindowFocus";

const POLL_MS = 2000;
const SETTINGS_DELAY_MS = 300;
const ICONS: Record<string, IconName> = { ok: "check-circle", warn: "warning", lock: "lock", none: "bell" };

/**
 * The permission report: read now, every 2 s while the page is visible, on focus and on
 * trust changes. Reads overlap; only the newest one's answer is shown, and a failed read
 * keeps the last report.
 */
function usePermissions(): [PermissionsReport | null, () => void] {
  const { value, error, reload } = useCommand(() => commands.getPermissions(), []);
  useEffect(() => {
    if (error !== undefined) {
      console.error("Failed to read permissions:", error);
    }
  }, [error]);
  useVisibleInterval(true, POLL_MS, reload, true);
  useWindowFocus(reload);
  useEvent(events.axStateEvent, reload);
  return [value ?? null, reload];
}

function PermissionRow({ name, icon, title, why, text, action, children }: { name: string; icon: keyof typeof ICONS; title: string; why: string; text?: string; action?: ReactNode; children?: ReactNode }) {
  return (
    <div className="permission-row" data-permission={name} data-icon={icon}>
      <Icon name={ICONS[icon]} size={18} className={`permission-icon permission-${icon}`} />
      <div className="permission-body">
        <span className="permission-title">{title}</span>
        <span className="permission-why">{why}</span>
        <div className="permission-state">
          {text ? <span className="permission-text">{text}</span> : null}
          {action}
        </div>
        {children}
      </div>
    </div>
  );
}

function SmallButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <Button variant="secondary" size="sm" onClick={onClick}>
      {label}
    </Button>
  );
}

/** Microphone and Accessibility with a way to fix each, and the notifications shortcut. */
export function PermissionsPanel() {
  const { t } = useTranslation();
  const [report, read] = usePermissions();
  // Each of these only asks the system; the next read shows what changed, and a failure changes nothing.
  const quiet = { onError: () => undefined };
  const settled = { onSuccess: read, onError: read };
  const pane = useAction((name: "Microphone" | "Notifications") => commands.openSettingsPane(name), quiet);
  const micAsk = useAction(() => requestMicrophonePermission(), settled);
  const hotkey = useAction(() => commands.retryHotkey(), settled);
  const ax = useAction(() => requestAccessibilityPermission(), quiet);
  const axSettings = useAction(() => commands.openAccessibilitySettings(), quiet);
  if (!report) {
    return null;
  }
  const openPane = (name: "Microphone" | "Notifications") => void pane.run(name);
  const askMic = () => void micAsk.run();
  const retry = () => void hotkey.run();
  const turnOnAx = () => {
    void ax.run();
    setTimeout(() => void axSettings.run(), SETTINGS_DELAY_MS);
  };

  const mic = report.mic;
  const micRow = {
    granted: { text: t("settings.permissions.ok"), action: null },
    not_determined: { text: t("settings.permissions.mic.notDetermined"), action: <SmallButton label={t("settings.permissions.mic.request")} onClick={askMic} /> },
    denied: { text: t("settings.permissions.mic.denied"), action: <SmallButton label={t("settings.permissions.openSettings")} onClick={() => openPane("Microphone")} /> },
    restricted: { text: t("settings.permissions.mic.restricted"), action: null },
  }[mic];
  const axReady = report.accessibility && report.hotkey_ready;

  return (
    <div className="permissions-panel">
      <PermissionRow
        name="mic"
        icon={mic === "granted" ? "ok" : mic === "restricted" ? "lock" : "warn"}
        title={t("settings.permissions.mic.title")}
        why={t("settings.permissions.mic.why")}
        text={micRow.text}
        action={micRow.action}
      />
      <PermissionRow
        name="ax"
        icon={axReady ? "ok" : "warn"}
        title={t("settings.permissions.ax.title")}
        why={t("settings.permissions.ax.why")}
        text={axReady ? t("settings.permissions.ok") : report.accessibility ? t("settings.permissions.ax.tapFailed") : t("settings.permissions.ax.missing")}
        action={
          axReady ? null : report.accessibility ? (
            <SmallButton label={t("settings.permissions.ax.retry")} onClick={retry} />
          ) : (
            <SmallButton label={t("settings.permissions.ax.open")} onClick={turnOnAx} />
          )
        }
      >
        {report.accessibility ? null : <AccessibilityGuide button={t("settings.permissions.ax.open")} />}
      </PermissionRow>
      <PermissionRow
        name="notif"
        icon="none"
        title={t("settings.permissions.notif.title")}
        why={t("settings.permissions.notif.why")}
        action={<SmallButton label={t("settings.permissions.openSettings")} onClick={() => openPane("Notifications")} />}
      />
      <p className="permissions-footer">{t("settings.permissions.footer")}</p>
    </div>
  );
}
