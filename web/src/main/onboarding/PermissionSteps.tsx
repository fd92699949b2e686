import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useDictationKey, useEvent } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events } from "../../shared/ipc/events";
import { Button } from "../../shared/ui/Button";
import { Icon } from "../../shared/ui/Icon";
import { AccessibilityGuide } from "../access/AccessibilityGuide";
import { requestAccessibility } from "../access/AccessibilityGate";
import { DictationKeyPanel } from "../sections/general/DictationKeyPanel";
import { initializeAfterGrant } from "../shell/trust";
import { track } from "../../shared/services/usage";
import { POLL_MS, useInterval, type StepProps } from "./shared";

type AxState = "needed" | "waiting" | "granted";

/** Step 5: Accessibility, which the wizard cannot be finished without. */
export function AxStep({ preview, next }: StepProps) {
  const { t } = useTranslation();
  const { label: key } = useDictationKey();
  const [state, setState] = useState<AxState>("needed");

  // The preview reads trust too, but starts nothing and records nothing.
  const granted = useCallback(() => {
    setState((old) => {
      if (old !== "granted" && !preview) {
        initializeAfterGrant();
      }
      return "granted";
    });
  }, [preview]);

  // The first read records a grant the user made before this step; the polls only move on.
  const { run: read } = useAction((_first: boolean) => commands.getAxState(), {
    onSuccess: ({ trusted }, first) => {
      if (!trusted) {
        return;
      }
      if (first && !preview) {
        track({ name: "perm_ax_granted" });
      }
      granted();
    },
    onError: () => undefined,
  });
  useEffect(() => {
    void read(true);
  }, [read, preview, granted]);
  useEvent(events.axStateEvent, ({ trusted }) => trusted && granted());
  useInterval(state !== "granted", POLL_MS, () => void read(false));

  const open = () => {
    if (preview) {
      next();
      return;
    }
    setState("waiting");
    requestAccessibility();
  };

  return (
    <>
      <p className="wizard-text">{t("onboarding.ax.why")}</p>
      <p className="wizard-hint">{t("onboarding.ax.privacy", { key })}</p>
      {state === "granted" ? (
        <>
          <p className="wizard-ready">
            <Icon name="check-circle" size={20} />
            {t("onboarding.ax.ready", { key })}
          </p>
          <Button size="lg" className="wizard-next" onClick={next}>
            {t("onboarding.next")}
          </Button>
        </>
      ) : (
        <>
          <AccessibilityGuide button={t("onboarding.ax.open")} />
          <Button size="lg" className={preview ? "wizard-next" : undefined} onClick={open}>
            {t("onboarding.ax.open")}
          </Button>
          {state === "waiting" ? (
            <p className="wizard-hint wizard-waiting">
              <span className="spinner" aria-hidden="true" />
              {t("onboarding.ax.waiting")}
            </p>
          ) : null}
        </>
      )}
    </>
  );
}

/** Step 6: the three gestures, and the key editor; a key recording ends with the step. */
export function HowToStep({ preview, next }: StepProps) {
  const { t } = useTranslation();
  const { label: key } = useDictationKey();
  const [trusted, setTrusted] = useState(false);

  const learn = useCallback(
    (value: boolean) => {
      setTrusted(value);
      if (value && !preview) {
        initializeAfterGrant();
      }
    },
    [preview],
  );
  const { run: readTrust } = useAction(() => commands.getAxState(), {
    onSuccess: ({ trusted: value }) => learn(value),
    onError: () => undefined,
  });
  useEffect(() => {
    const read = () => void readTrust();
    read();
    window.addEventListener("focus", read);
    return () => window.removeEventListener("focus", read);
  }, [readTrust, learn]);
  useEvent(events.axStateEvent, ({ trusted: value }) => learn(value));
  const { run: stopRecording } = useAction(() => commands.stopOlvoKeysRecording(), { onError: () => undefined });
  useEffect(
    () => () => {
      if (!preview) {
        void stopRecording();
      }
    },
    [preview, stopRecording],
  );

  const place = `${t("sidebar.general")} › ${t("settings.groups.hotkey")}`;
  const rows: [string, string, string][] = [
    [key, t("onboarding.howTo.hold.do"), t(trusted ? "onboarding.howTo.hold.get" : "onboarding.howTo.hold.getNoAx")],
    [key, t("onboarding.howTo.tap.do"), t("onboarding.howTo.tap.get")],
    ["Esc", t("onboarding.howTo.esc.do"), t("onboarding.howTo.esc.get")],
  ];
  return (
    <>
      <ul className="wizard-howto">
        {rows.map(([cap, action, effect]) => (
          <li key={action}>
            <kbd>{cap}</kbd>
            <strong>{action}</strong>
            <span className="wizard-howto-effect">{effect}</span>
          </li>
        ))}
      </ul>
      <p className="wizard-text">{t(trusted ? "onboarding.howTo.change" : "onboarding.howTo.changeNoAx")}</p>
      <DictationKeyPanel compact disabled={preview} />
      <div className="wizard-sticky">
        <p className="wizard-hint wizard-later">{t("onboarding.howTo.later", { place })}</p>
        <Button size="lg" className="wizard-next" onClick={next}>
          {t("onboarding.next")}
        </Button>
      </div>
    </>
  );
}
