import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDictationKey, useEvent } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events, plainEvents } from "../../shared/ipc/events";
import { displayName } from "../../shared/mascot/look";
import { Button } from "../../shared/ui/Button";
import type { BuddyChoice } from "./BuddyStep";
import type { StepProps } from "./shared";

// The side-specific modifiers a page sees as keys of their own, without Accessibility.
const DOM_CODES: Record<string, string> = {
  option_right: "AltRight",
  option_left: "AltLeft",
  command_right: "MetaRight",
  command_left: "MetaLeft",
  ctrl_right: "ControlRight",
  ctrl_left: "ControlLeft",
  shift_right: "ShiftRight",
  shift_left: "ShiftLeft",
};

export function domKeyCode(key: string): string | null {
  return Object.hasOwn(DOM_CODES, key) ? DOM_CODES[key] : null;
}

// Every press and release counts on its own, so each one's failure is its own.
async function tryDictation(pressed: boolean): Promise<void> {
  try {
    await commands.tryDictation(pressed);
  } catch (error) {
    console.error("Failed to drive the test dictation:", error);
  }
}

/** Step 3: a first dictation with the window's own key; leaving it never leaves the key down. */
export function TryStep({ preview, next, choice }: StepProps & { choice: BuddyChoice | null }) {
  const { t } = useTranslation();
  const { key, label } = useDictationKey();
  const code = domKeyCode(key);
  const [live, setLive] = useState("");
  const [result, setResult] = useState("");
  const pressed = useRef(false);

  useEffect(() => {
    if (preview || code === null) {
      return;
    }
    const change = (event: KeyboardEvent, down: boolean) => {
      if (event.code !== code || event.repeat || pressed.current === down) {
        return;
      }
      pressed.current = down;
      if (down) {
        setResult("");
      }
      void tryDictation(down);
    };
    const onDown = (event: KeyboardEvent) => change(event, true);
    const onUp = (event: KeyboardEvent) => change(event, false);
    window.addEventListener("keydown", onDown);
    window.addEventListener("keyup", onUp);
    return () => {
      window.removeEventListener("keydown", onDown);
      window.removeEventListener("keyup", onUp);
      if (pressed.current) {
        pressed.current = false;
        void tryDictation(false);
      }
    };
  }, [preview, code]);

  useEvent(events.streamTextEvent, ({ committed, tentative }) => setLive(`${committed} ${tentative}`.trim()));
  useEvent(plainEvents.inAppResult, (text) => setResult(text));
  useEvent(events.historyUpdatePayload, (change) => {
    if (change.action === "added") {
      const text = change.entry.post_processed_text || change.entry.transcription_text;
      if (text) {
        setResult(text);
      }
    }
  });

  const name = choice?.petName ?? displayName(choice?.base ?? "mic", choice?.look ?? { name: "", pixels: [] }, t);
  return (
    <>
      <h1 className="wizard-headline">{t("onboarding.try.instruction", { key: label })}</h1>
      <p className="wizard-sample">{t("onboarding.try.sample")}</p>
      <p className="wizard-hint">{t("onboarding.wakeHint", { name })}</p>
      {code === null ? <p className="wizard-hint">{t("onboarding.try.noDomKey", { key: label })}</p> : null}
      <div className="wizard-try-box" data-box="raw">
        <span className="wizard-try-label">{t("onboarding.try.raw")}</span>
        <p>{live}</p>
      </div>
      <div className="wizard-try-box" data-box="clean">
        <span className="wizard-try-label">{t("onboarding.try.clean")}</span>
        <p>{result}</p>
      </div>
      {result ? (
        <Button size="lg" className="wizard-next" onClick={next}>
          {t("onboarding.next")}
        </Button>
      ) : (
        <Button size="lg" className="wizard-next" variant="secondary" onClick={next}>
          {t("onboarding.try.later")}
        </Button>
      )}
    </>
  );
}
