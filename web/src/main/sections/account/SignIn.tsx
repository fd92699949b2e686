import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useEvent } from "../../../shared/hooks";
import { commands, type Result } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import type { GoogleResult, Me } from "../../../shared/ipc/types";
import { Button, TextInput } from "../../../shared/ui/Button";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder } from "../../shell/account";

export type SignInMode = "signup" | "restore";
export type SignInStep = "closed" | "choose" | "google" | "email" | "code";

const CODE_LENGTH = 6;
// The back end's advice to use e-mail instead (Google is unavailable on this network).
const USE_EMAIL_INSTEAD = "ใช้อีเมลแทน";
// Too many wrong codes, or the network's sign-up limit for the day: start over from the address.
const BACK_TO_EMAIL = ["ขอรหัสใหม่", "เน็ตมือถือ"];

/** Only digits, at most six: whatever else is typed or pasted is dropped. */
export function codeDigits(typed: string): string {
  return typed.replace(/[^0-9]/g, "").slice(0, CODE_LENGTH);
}

export interface SignInProps {
  mode?: SignInMode;
  /** Runs after a successful sign-in. */
  onSignedIn?: () => void;
  /** Starts behind its one link in sign-up mode too. */
  startClosed?: boolean;
}

interface GoogleAnswer {
  attempt: number;
  answer: Result<GoogleResult> | { status: "error"; error: unknown };
}

function GoogleMark() {
  return (
    <svg className="google-mark" width="18" height="18" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9.1 3.6l6.8-6.8C35.8 2.4 30.3 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.9 6.1C12.5 13.6 17.8 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.5 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.7c-.6 3-2.3 5.5-4.8 7.2l7.7 6c4.5-4.2 6.9-10.3 6.9-17.7z" />
      <path fill="#FBBC05" d="M10.6 28.6c-.5-1.4-.8-3-.8-4.6s.3-3.2.8-4.6l-7.9-6.1C1 16.6 0 20.2 0 24s1 7.4 2.7 10.7l7.9-6.1z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.7-6c-2.2 1.5-5 2.3-8.2 2.3-6.2 0-11.5-4.2-13.4-9.9l-7.9 6.1C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

/**
 * Sign-in with Google or with a six-digit code sent by e-mail. Sign-up mode opens at the
 * choice; restore mode starts closed behind one link. Only the newest Google attempt counts.
 */
export function SignIn({ mode = "restore", onSignedIn, startClosed = false }: SignInProps) {
  const { t } = useTranslation();
  const restore = mode === "restore";
  const [step, setStep] = useState<SignInStep>(restore || startClosed ? "closed" : "choose");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [codeReceived, setCodeReceived] = useState(false);
  const attempt = useRef(0);
  const latest = useRef(onSignedIn);
  latest.current = onSignedIn;

  const errorText = (failure: unknown) => (typeof failure === "string" ? failure : t("errors.actionFailed"));

  const signedIn = (me: Me, message: string) => {
    accountHolder.setStatus({ me, online: true });
    setStep("closed");
    setCode("");
    toast.success(message);
    latest.current?.();
  };

  useEvent(plainEvents.googleCode, () => setCodeReceived(true));

  const google = useAction(
    async (mine: number): Promise<GoogleAnswer> => {
      try {
        return { attempt: mine, answer: await commands.googleSignIn(restore) };
      } catch (failure) {
        return { attempt: mine, answer: { status: "error", error: failure } };
      }
    },
    {
      onSuccess: ({ attempt: mine, answer }) => {
        if (mine !== attempt.current) {
          return;
        }
        if (answer.status === "ok") {
          signedIn(answer.data.me, answer.data.attached ? t("account.google.done") : t("account.link.linked"));
          return;
        }
        const text = errorText(answer.error);
        setStep(text.includes(USE_EMAIL_INSTEAD) ? "email" : "choose");
        setError(text === "" ? null : text);
      },
    },
  );

  const startGoogle = () => {
    attempt.current += 1;
    setError(null);
    setCodeReceived(false);
    setStep("google");
    void google.run(attempt.current);
  };

  const cancelGoogle = useAction(() => commands.googleCancel(), {
    onError: (failure) => console.error("Failed to cancel Google sign-in:", failure),
  });
  const dropGoogle = (then: SignInStep) => {
    attempt.current += 1;
    void cancelGoogle.run();
    setError(null);
    setStep(then);
  };

  const send = useAction((address: string) => commands.linkStart(address), {
    onSuccess: () => setStep("code"),
    onError: (failure) => setError(errorText(failure)),
  });

  const verify = useAction((address: string, digits: string) => commands.linkVerify(address, digits), {
    onSuccess: (me) => signedIn(me, restore ? t("account.link.linked") : t("account.link.verified")),
    onError: (failure) => {
      const text = errorText(failure);
      if (BACK_TO_EMAIL.some((advice) => text.includes(advice))) {
        setCode("");
        setStep("email");
      }
      setError(text);
    },
  });

  const busy = send.pending || verify.pending;
  const errorLine = error ? <p className="signin-error">{error}</p> : null;
  const cancel = (
    <Button variant="ghost" size="sm" onClick={() => setStep("closed")}>
      {t("common.cancel")}
    </Button>
  );
  const otherEmail = (onClick: () => void) => (
    <button type="button" className="link-button" onClick={onClick}>
      {t("account.google.otherEmail")}
    </button>
  );

  let body: React.ReactNode;
  if (step === "closed") {
    body = (
      <button type="button" className="link-button" onClick={() => setStep("choose")}>
        {t("account.link.open")}
      </button>
    );
  } else if (step === "choose") {
    body = (
      <>
        {restore ? <p className="signin-hint">{t("account.google.restoreHint")}</p> : null}
        <div className="signin-row">
          <button type="button" className="google-button" onClick={startGoogle}>
            <GoogleMark />
            <span>{t("account.google.button")}</span>
          </button>
          {restore ? cancel : null}
        </div>
        {otherEmail(() => {
          setError(null);
          setStep("email");
        })}
        {errorLine}
      </>
    );
  } else if (step === "google") {
    body = codeReceived ? (
      <p className="signin-hint">{t("account.google.signingIn")}</p>
    ) : (
      <>
        <p className="signin-hint">{t("account.google.waiting")}</p>
        <div className="signin-row">
          <Button variant="ghost" size="sm" onClick={() => dropGoogle("choose")}>
            {t("common.cancel")}
          </Button>
        </div>
        {otherEmail(() => dropGoogle("email"))}
      </>
    );
  } else if (step === "email") {
    body = (
      <>
        <p className="signin-hint">{restore ? t("account.link.emailHint") : t("account.link.signupHint")}</p>
        <div className="signin-row">
          <TextInput
            inputMode="email"
            value={email}
            placeholder={t("account.link.emailPlaceholder")}
            aria-label={t("account.link.emailPlaceholder")}
            onChange={(event) => setEmail(event.target.value)}
          />
          <Button disabled={busy || !email.includes("@")} onClick={() => void send.run(email)}>
            {t("account.link.send")}
          </Button>
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              setError(null);
              setStep("choose");
            }}
          >
            {t("account.google.back")}
          </Button>
          {restore ? cancel : null}
        </div>
        {errorLine}
      </>
    );
  } else {
    body = (
      <>
        <p className="signin-hint">{t("account.link.sent", { email: email.trim() })}</p>
        <div className="signin-row">
          <TextInput
            className="signin-code"
            inputMode="numeric"
            autoComplete="one-time-code"
            value={code}
            placeholder={t("account.link.codePlaceholder")}
            aria-label={t("account.link.codePlaceholder")}
            onChange={(event) => setCode(codeDigits(event.target.value))}
          />
          <Button disabled={busy || code.length !== CODE_LENGTH} onClick={() => void verify.run(email, code)}>
            {t("account.link.verify")}
          </Button>
          {restore ? (
            cancel
          ) : (
            <Button
              variant="ghost"
              size="sm"
              onClick={() => {
                setCode("");
                setError(null);
                setStep("email");
              }}
            >
              {t("account.link.changeEmail")}
            </Button>
          )}
        </div>
        {errorLine}
      </>
    );
  }
  return (
    <div className="signin" data-step={step} data-mode={mode}>
      {body}
    </div>
  );
}
