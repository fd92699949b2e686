import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { requestAccessibilityPermission } from "../../shared/services/permissions";
import { Button } from "../../shared/ui/Button";
import { Icon } from "../../shared/ui/Icon";
import { AccessibilityGuide } from "./AccessibilityGuide";

const OPEN_SETTINGS_DELAY_MS = 300;

/**
 * Asks macOS for Accessibility (its own prompt), then opens the settings pane a moment
 * later so that the prompt is not hidden behind it. Failures leave the button usable.
 */
export function requestAccessibility(): void {
  void quietly(() => requestAccessibilityPermission());
  setTimeout(() => void quietly(() => commands.openAccessibilitySettings()), OPEN_SETTINGS_DELAY_MS);
}

async function quietly(ask: () => Promise<unknown>): Promise<void> {
  try {
    await ask();
  } catch {
    // The button stays; the user can ask again.
  }
}

/** The whole window while Accessibility is missing; the shell removes it when trust returns. */
export function AccessibilityGate() {
  const { t } = useTranslation();
  const [waiting, setWaiting] = useState(false);
  const shown = useRef(false);
  const { run: showWindow } = useAction(() => commands.showMainWindowCommand(), { onError: () => undefined });

  useEffect(() => {
    if (!shown.current) {
      shown.current = true;
      // The lock is meant to be seen.
      void showWindow();
    }
  }, [showWindow]);

  const open = () => {
    setWaiting(true);
    requestAccessibility();
  };

  return (
    <div className="ax-gate">
      <div className="ax-gate-column">
        <h1 className="ax-gate-title">
          <Icon name="shield-alert" className="ax-gate-icon" />
          {t("accessibility.gate.title")}
        </h1>
        <p>{t("accessibility.gate.body")}</p>
        <p>{t("onboarding.ax.why")}</p>
        <AccessibilityGuide button={t("onboarding.ax.open")} />
        <div className="ax-gate-actions">
          <Button size="lg" onClick={open}>
            {t("onboarding.ax.open")}
          </Button>
          {waiting ? (
            <span className="ax-gate-waiting" role="status">
              <span className="spinner" aria-hidden="true" />
              {t("onboarding.ax.waiting")}
            </span>
          ) : null}
        </div>
        <p className="ax-gate-stale">{t("accessibility.gate.stale")}</p>
      </div>
    </div>
  );
}
