import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import type { AutostartState } from "../../shared/ipc/types";
import { Button } from "../../shared/ui/Button";
import { toast } from "../../shared/ui/toasts";
import { SignIn } from "../sections/account/SignIn";
import { AutostartRow } from "../sections/general/AutostartRow";
import { useAccountStatus } from "../shell/account";
import { OfflineLine, useAccountRetry } from "./MicStep";
import type { StepProps } from "./shared";

/** Step 4: sign up with Google or an e-mailed code; a verified account skips it unseen. */
export function SignUpStep({ next }: StepProps) {
  const { t } = useTranslation();
  const status = useAccountRetry();
  const skipped = useRef(false);
  const verified = status?.me?.email_verified === true;

  useEffect(() => {
    if (verified && !skipped.current) {
      skipped.current = true;
      next();
    }
  }, [verified, next]);

  return (
    <>
      {status?.me ? (
        <>
          <h1 className="wizard-headline">{t("onboarding.email.headline")}</h1>
          <p className="wizard-text">{t("onboarding.email.why")}</p>
          <SignIn mode="signup" onSignedIn={next} />
        </>
      ) : (
        <OfflineLine />
      )}
      <button type="button" className="link-button wizard-next" onClick={next}>
        {t("onboarding.email.later")}
      </button>
    </>
  );
}

/** Step 7: launch at login by default, the account if still open, and the way out. */
export function DoneStep({ preview, next }: StepProps) {
  const { t } = useTranslation();
  const status = useAccountStatus();
  const [applied, setApplied] = useState<AutostartState | null | undefined>(preview ? null : undefined);
  const once = useRef(false);
  const { run: applyDefault } = useAction(() => commands.applyAutostartDefault(), {
    onSuccess: (answer) => {
      if (answer === "on") {
        toast.info(t("settings.advanced.autostart.addedToast"));
      }
      setApplied(answer);
    },
    onError: (error) => {
      console.error("Failed to apply the launch-at-login default:", error);
      setApplied(null);
    },
  });

  useEffect(() => {
    if (preview || once.current) {
      return;
    }
    once.current = true;
    void applyDefault();
  }, [preview, applyDefault]);

  const me = status?.me;
  return (
    <>
      {/* The arrow closing the line never starts a line of its own. */}
      <h1 className="wizard-headline">{t("onboarding.done.menubar").replace(/ (?=\S+$)/u, "\u00a0")}</h1>
      {applied !== undefined ? (
        <div className="wizard-box">
          {/* The switch starts from what the default step answered; without an answer (a failure, the preview) it reads the state itself. */}
          <AutostartRow initialState={applied ?? undefined} inert={preview} />
        </div>
      ) : null}
      {me && me.email_verified !== true ? <SignIn mode="signup" /> : null}
      {status && !me ? <SignIn mode="signup" startClosed /> : null}
      <Button size="lg" className="wizard-next" onClick={next}>
        {t("onboarding.done.start")}
      </Button>
    </>
  );
}
