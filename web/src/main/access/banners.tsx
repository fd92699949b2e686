import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useCommand, useEvent } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events, plainEvents } from "../../shared/ipc/events";
import type { SecureInputStatus } from "../../shared/ipc/types";
import { openUrl } from "../../shared/services/opener";
import { Button } from "../../shared/ui/Button";
import { Icon } from "../../shared/ui/Icon";
import { HELP_URL } from "../links";
import { initializeAfterGrant } from "../shell/trust";

/** Shown while the banner has learnt that Accessibility is missing; it cannot be dismissed. */
export function AccessibilityBanner() {
  const { t } = useTranslation();
  const read = useCommand(() => commands.getAxState(), []);
  const openSettings = useAction(() => commands.openAccessibilitySettings(), { onError: () => undefined });
  // The watchdog's events are newer than any answer; an unreadable state counts as granted.
  const [pushed, setPushed] = useState<boolean | null>(null);
  const trusted = pushed ?? read.value?.trusted ?? true;
  useEvent(events.axStateEvent, (state) => {
    setPushed(state.trusted);
    if (state.trusted) {
      initializeAfterGrant();
    }
  });
  if (trusted) {
    return null;
  }
  return (
    <div className="banner banner-ax" role="alert">
      <Icon name="warning" />
      <span className="banner-text">{t("accessibility.missing")}</span>
      <Button variant="secondary" size="sm" onClick={() => void openSettings.run()}>
        {t("accessibility.open")}
      </Button>
    </div>
  );
}

function isDue(status: SecureInputStatus | null): boolean {
  if (!status) {
    return false;
  }
  const bindings = (status.degraded_bindings?.length ?? 0) + (status.uncovered_bindings?.length ?? 0);
  return (status.sustained === true && bindings > 0) || status.recorder_blocked === true;
}

/** The catalogue key and values of the banner's one text. */
export function secureInputText(status: SecureInputStatus): { key: string; values: Record<string, unknown> } {
  const count = new Set([...(status.uncovered_bindings ?? []), ...(status.degraded_bindings ?? [])]).size;
  const name = status.culprit_name || undefined;
  // Chosen here, not by the language's plural rules: Thai too says "1" with the _one text.
  const form = count === 1 ? "one" : "other";
  if (count > 0) {
    return name
      ? { key: `secureInput.blockedWithCulprit_${form}`, values: { name, count } }
      : { key: `secureInput.blockedNoCulprit_${form}`, values: { count } };
  }
  return name
    ? { key: "secureInput.recorderBlockedWithCulprit", values: { name } }
    : { key: "secureInput.recorderBlockedNoCulprit", values: {} };
}

export function SecureInputBanner() {
  const { t } = useTranslation();
  const read = useCommand(() => commands.getSecureInputStatus(), []);
  const [pushed, setPushed] = useState<SecureInputStatus | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const openHelp = useAction(() => openUrl(`${HELP_URL}#secure-input`), { onError: () => undefined });
  useEffect(() => {
    if (read.error !== undefined) {
      console.error("Failed to fetch secure input status:", read.error);
    }
  }, [read.error]);
  useEvent(plainEvents.secureInputChanged, setPushed);
  // A change the native side sent is newer than the first read.
  const status = pushed ?? read.value ?? null;

  const due = isDue(status);
  useEffect(() => {
    if (!due) {
      setDismissed(false);
    }
  }, [due]);

  if (!due || dismissed || !status) {
    return null;
  }
  const text = secureInputText(status);
  return (
    <div className="banner banner-secure" role="status">
      <Icon name="warning" />
      <span className="banner-text">{t(text.key, text.values)}</span>
      <button type="button" className="banner-link" onClick={() => void openHelp.run()}>
        {t("secureInput.learnMore")}
        <Icon name="external" />
      </button>
      <button type="button" className="banner-close" aria-label={t("secureInput.dismiss")} onClick={() => setDismissed(true)}>
        <Icon name="x" />
      </button>
    </div>
  );
}
