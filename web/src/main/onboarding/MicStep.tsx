import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDictationKey } from "../../shared/hooks";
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

function openMicrophonePane(): void {
  commands.openSettingsPane("Microphone").catch((error: unknown) => console.error("Failed to open the Microphone pane:", error));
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

  useInterval(waiting, POLL_MS, () => {
    checkMicrophonePermission().then(
      (granted) => {
        if (!granted) {
          return;
        }
        setWaiting(false);
        track({ name: "perm_mic_granted" });
        void settingsStore.refreshAudioDevices();
        // The user was in System Settings or a system prompt.
        commands.showMainWindowCommand().catch(() => undefined);
        next();
      },
      () => undefined,
    );
  });

  const grant = async () => {
    if (preview) {
      next();
      return;
    }
    const mic = micState(await commands.getPermissions().catch(() => null));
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
      <button type="button" className="link-button" onClick={() => void openUrl(DATA_URL).catch(() => undefined)}>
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
