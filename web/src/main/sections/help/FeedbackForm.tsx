import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { FEEDBACK_ERROR_CODES, type FeedbackError } from "../../../shared/ipc/codes";
import { commands, type Result } from "../../../shared/ipc/commands";
import { clearFeedbackDraft, feedbackDraft, storeFeedbackDraft, type FeedbackKind } from "../../../shared/storage";
import { Button, TextInput } from "../../../shared/ui/Button";
import { useAccountStatus } from "../../shell/account";

export const MESSAGE_MIN = 10;
export const MESSAGE_MAX = 2900;
const REFERENCE_LENGTH = 8;
// Every code send_feedback answers has its text.
const ERROR_TEXTS: Record<FeedbackError, string> = {
  rateLimited: "help.feedback.errors.rateLimited",
  signedOut: "help.feedback.errors.signedOut",
  invalid: "help.feedback.errors.invalid",
  network: "help.feedback.errors.network",
  server: "help.feedback.errors.server",
};
type ErrorCode = FeedbackError;

/** Characters of the trimmed message, counted as code points. */
export function messageLength(message: string): number {
  return [...message.trim()].length;
}

/** Something, an at sign, something, a dot, something: enough to send a reply to. */
export function plausibleEmail(email: string): boolean {
  return /\S+@\S+\.\S+/.test(email.trim());
}

// A code this page does not know is the service's trouble, not the user's.
function errorCode(error: unknown): ErrorCode {
  return typeof error === "string" && (FEEDBACK_ERROR_CODES as readonly string[]).includes(error) ? (error as ErrorCode) : "server";
}

/** The feedback form; its unsent draft and request id live in local storage. */
export function FeedbackForm() {
  const { t, i18n } = useTranslation();
  const [opened] = useState(feedbackDraft);
  const [kind, setKind] = useState<FeedbackKind>(opened?.kind ?? "feedback");
  const [message, setMessage] = useState(opened?.message ?? "");
  const [id, setId] = useState(() => opened?.id ?? crypto.randomUUID());
  const [email, setEmail] = useState("");
  const [sentReference, setSentReference] = useState<string | null>(null);
  const [error, setError] = useState<ErrorCode | null>(null);
  const accountEmail = useAccountStatus()?.me?.email ?? null;
  const firstRender = useRef(true);

  useEffect(() => {
    if (accountEmail) {
      setEmail((typed) => (typed === "" ? accountEmail : typed));
    }
  }, [accountEmail]);

  useEffect(() => {
    // The draft as read needs no write; an unreadable one stays until the first change.
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    storeFeedbackDraft({ kind, message, id });
  }, [kind, message, id]);

  const send = useAction(
    async (): Promise<Result<string, unknown>> => {
      setError(null);
      try {
        return await commands.sendFeedback(id, kind, email, message);
      } catch {
        return { status: "error", error: "network" };
      }
    },
    {
      onSuccess: (receipt) => {
        setSentReference([...receipt].slice(0, REFERENCE_LENGTH).join(""));
        clearFeedbackDraft();
        setMessage("");
        setId(crypto.randomUUID());
      },
      onError: (failure) => setError(errorCode(failure)),
    },
  );

  if (sentReference !== null) {
    return (
      <div className="feedback-sent">
        <p>{t("help.feedback.sent", { ref: sentReference })}</p>
        <Button variant="secondary" size="sm" onClick={() => setSentReference(null)}>
          {t("help.feedback.again")}
        </Button>
      </div>
    );
  }

  const length = messageLength(message);
  const over = length > MESSAGE_MAX;
  const number = (value: number) => value.toLocaleString(i18n.language.startsWith("th") ? "th-TH" : "en-GB");
  const canSend = length >= MESSAGE_MIN && !over && plausibleEmail(email) && !send.pending;
  const placeholder = t(kind === "bug" ? "help.feedback.placeholder.bug" : "help.feedback.placeholder.feedback");

  return (
    <div className="feedback-form">
      <p className="feedback-description">{t("help.feedback.description")}</p>
      <div className="feedback-kinds" role="radiogroup">
        {(["feedback", "bug"] as const).map((option) => (
          <Button
            key={option}
            role="radio"
            variant={kind === option ? "primary" : "secondary"}
            size="sm"
            aria-checked={kind === option}
            aria-pressed={kind === option}
            onClick={() => setKind(option)}
          >
            {t(option === "bug" ? "help.feedback.kinds.bug" : "help.feedback.kinds.feedback")}
          </Button>
        ))}
      </div>
      <textarea
        className="feedback-message"
        rows={5}
        value={message}
        placeholder={placeholder}
        aria-label={placeholder}
        aria-invalid={over}
        data-over={over}
        onChange={(event) => setMessage(event.target.value)}
      />
      {over ? <p className="feedback-over">{t("help.feedback.over", { n: number(length), max: number(MESSAGE_MAX) })}</p> : null}
      {opened && message === opened.message ? <p className="feedback-restored">{t("help.feedback.restored")}</p> : null}
      <TextInput
        inputMode="email"
        value={email}
        placeholder={t("help.feedback.email")}
        aria-label={t("help.feedback.email")}
        onChange={(event) => setEmail(event.target.value)}
      />
      <div className="feedback-send-row">
        <Button disabled={!canSend} onClick={() => void send.run()}>
          {send.pending ? t("help.feedback.sending") : t("help.feedback.send")}
        </Button>
        <span className="feedback-count" data-over={over}>
          {t("help.feedback.count", { n: number(length), max: number(MESSAGE_MAX) })}
        </span>
      </div>
      {error ? <p className="feedback-error">{t(ERROR_TEXTS[error])}</p> : null}
    </div>
  );
}
