import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useDictationKey } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { openUrl } from "../../shared/services/opener";
import { checkMicrophonePermission, requestMicrophonePermission } from "../../shared/services/permissions";
import { settingsStore } from "../../shared/settings/store";
import { Button } from "../../shared/ui/Button";
import { toast } from "../../shared/ui/toasts";
import { DATA_URL } from "../links";
import { accountHolder, useAccountStatus } from "../shell/account";
import { track } from "../../shared/services/usage";
import { ACCOUNT_RETRY_MS, POLL_MS, useInterval, type StepProps } from "./shared";

type Problem = "restricted" | "denied" | null;

function micState(report: unknown): string {
  const mic = (report as { mic?: unknown } | null)?.mic;
  return typeof mic === "string" ? mic : "not_determined";
}

/** The account is looked up every few seconds while none is known. */
export function useAccountRetry(): ReturnType<typeof useAccountStatus> {
  const status = useAccountStatus();
  useEffect(() => {
    void accountHolder.refresh();
  }, []);
  useInterval(!status?.me, ACCOUNT_RETRY_MS, () => void accountHolder.refresh());
  return status;
}

export function OfflineLine() {
  const { t } = useTranslation();
  return <p className="wizard-error">{t("onboarding.offline")}</p>;
}

/** Step 1: the microphone, asked for or waited for until it is granted. */
export function MicStep({ preview, next }: StepProps) {
  const { t } = useTranslation();
  const { label: key } = useDictationKey();
  const status = useAccountRetry();
  const [problem, setProblem] = useState<Problem>(null);
  const [waiting, setWaiting] = useState(false);
  const quiet = { onError: () => undefined };
  const showWindow = useAction(() => commands.showMainWindowCommand(), quiet);
  const openData = useAction(() => openUrl(DATA_URL), quiet);
  const pane = useAction(() => commands.openSettingsPane("Microphone"), {
    onError: (error) => console.error("Failed to open the Microphone pane:", error),
  });
  const openMicrophonePane = () => void pane.run();
  // Checks overlap while the system is slow; only the newest one's answer moves on, once.
  const check = useAction(() => checkMicrophonePermission(), {
    onSuccess: (granted) => {
      if (!granted) {
        return;
      }
      setWaiting(false);
      track({ name: "perm_mic_granted" });
      void settingsStore.refreshAudioDevices();
      // The user was in System Settings or a system prompt.
      void showWindow.run();
      next();
    },
    onError: () => undefined,
  });

  useInterval(waiting, POLL_MS, () => void check.run());

  const grant = async () => {
    if (preview) {
      next();
      return;
    }
    let report: unknown = null;
    try {
      report = await commands.getPermissions();
    } catch {
      // Unknown is asked for like not yet decided.
    }
    const mic = micState(report);
    if (mic === "restricted") {
      setProblem("restricted");
      return;
    }
    if (mic === "denied") {
      setProblem("denied");
      openMicrophonePane();
    } else {
      try {
        await requestMicrophonePermission();
      } catch {
        toast.error(t("onboarding.errors.requestFailed"));
        return;
      }
    }
    setWaiting(true);
  };

  return (
    <>
      <h1 className="wizard-headline">{t("onboarding.mic.headline", { key })}</h1>
      <p className="wizard-text">{t("onboarding.mic.privacy", { key })}</p>
      <p className="wizard-hint">{t("onboarding.mic.vendors")}</p>
      <button type="button" className="link-button" onClick={() => void openData.run()}>
        {t("onboarding.mic.dataLink")}
      </button>
      {status && !status.me && !status.online ? <OfflineLine /> : null}
      {problem === "restricted" ? <p className="wizard-error">{t("settings.permissions.mic.restricted")}</p> : null}
      {problem === "denied" ? (
        <>
          <p className="wizard-error">{t("onboarding.mic.denied")}</p>
          <Button variant="secondary" size="sm" onClick={openMicrophonePane}>
            {t("settings.permissions.openSettings")}
          </Button>
        </>
      ) : null}
      <Button size="lg" className="wizard-next" disabled={waiting} onClick={() => void grant()}>
        {waiting ? t("onboarding.waiting") : t("onboarding.mic.grant")}
      </Button>
    </>
  );
}
