import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useCommand, useDictationKey, useEvent, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { events, plainEvents } from "../../../shared/ipc/events";
import type { KeyEvent } from "../../../shared/ipc/types";
import { keyDisplayText } from "../../../shared/keys";
import { Button, WarningLine } from "../../../shared/ui/Button";
import { ChoiceGroup } from "../../../shared/ui/ChoiceGroup";
import { toast } from "../../../shared/ui/toasts";
import { hotkeyWarningKey } from "./hotkeyText";
import { KeyField } from "./KeyField";
import { showHotkeyError, showRecorderError } from "./keyToasts";
import { useWindowFocus } from "./useWindowFocus";

const PRESETS = ["option_right", "command_right", "fn"] as const;
const TEST_MS = 20_000;

type TestResult = "match" | "mismatch" | "timeout" | null;

/** Listens to the recorder's key events only while it is mounted. */
function TestListener({ onEvent }: { onEvent: (event: KeyEvent) => void }) {
  useEvent(plainEvents.olvoKeysEvent, onEvent);
  return null;
}

function useAxTrusted(): boolean {
  const ax = useCommand(() => commands.getAxState(), []);
  const [trusted, setTrusted] = useState<boolean | null>(null);
  useEvent(events.axStateEvent, (state) => setTrusted(state.trusted));
  useWindowFocus(ax.reload);
  useEffect(() => {
    if (ax.value) {
      setTrusted(ax.value.trusted);
    }
  }, [ax.value]);
  return trusted ?? true;
}

/** "Try it": checks for 20 s which key the user presses against the dictation key. */
function useKeyTest(target: string) {
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<TestResult>(null);
  const remembered = useRef("");
  const seen = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const targetRef = useRef(target);
  targetRef.current = target;

  const { run: stopRecording } = useAction(() => commands.stopOlvoKeysRecording(), {
    onError: (error) => console.error("Failed to stop recording:", error),
  });
  const runningRef = useRef(false);
  const end = useCallback((timedOut: boolean) => {
    clearTimeout(timer.current);
    if (!runningRef.current) {
      return;
    }
    runningRef.current = false;
    setRunning(false);
    void stopRecording();
    if (timedOut && !seen.current) {
      setResult("timeout");
    }
  }, [stopRecording]);

  const { t } = useTranslation();
  const start = useAction(() => commands.startOlvoKeysRecording("transcribe"), {
    onSuccess: () => {
      remembered.current = "";
      seen.current = false;
      runningRef.current = true;
      setRunning(true);
      timer.current = setTimeout(() => end(true), TEST_MS);
    },
    onError: (error) => showRecorderError(t, error),
  });
  // Only the newest release's check is shown; an older one answered late is dropped.
  const check = useAction((pressed: string) => commands.checkHotkey(pressed), {
    onSuccess: (answer) => setResult(answer.normalized === targetRef.current ? "match" : "mismatch"),
    onError: (error) => console.error("Failed to check hotkey:", error),
  });

  const onEvent = (event: KeyEvent) => {
    if (event.key?.startsWith("mouse")) {
      return;
    }
    if (event.is_key_down) {
      if (event.hotkey_string) {
        remembered.current = event.hotkey_string;
      }
      return;
    }
    if (event.modifiers.length > 0 || !remembered.current) {
      return;
    }
    const pressed = remembered.current;
    remembered.current = "";
    seen.current = true;
    void check.run(pressed);
  };

  useEffect(() => () => end(false), [end]);
  useEffect(() => setResult(null), [target]);
  useWindowFocus(undefined, () => end(false));

  return {
    running,
    result,
    onEvent,
    start: () => {
      setResult(null);
      void start.run();
    },
    stop: () => end(false),
  };
}

/**
 * The dictation key: three presets, any other key, and a test of the key being pressed.
 * `compact` is the onboarding form; `disabled` (its preview) lets nothing be pressed.
 */
export function DictationKeyPanel({ compact = false, disabled = false }: { compact?: boolean; disabled?: boolean }) {
  const { t, i18n } = useTranslation();
  const { settings, updateBinding } = useSettings();
  const { key, label } = useDictationKey();
  const language = i18n.language;
  // A disabled panel (the wizard's preview) asks the back end nothing about the key.
  const check = useCommand(() => (disabled ? Promise.resolve(undefined) : commands.checkHotkey(key)), [key, disabled]);
  const target = check.value?.normalized ?? key;
  const fnUsage = useCommand(() => commands.getFnUsageType(), []);
  // A desktop whose keyboard never reports fn refuses the fn preset: it is shown, unavailable.
  const fnCheck = useCommand(() => (disabled ? Promise.resolve(undefined) : commands.checkHotkey("fn")), [disabled]);
  const fnUnavailable = fnCheck.value?.verdict === "reject" && fnCheck.value.code === "fn-unavailable";
  const trusted = useAxTrusted();
  useWindowFocus(fnUsage.reload);
  const test = useKeyTest(target);
  const [customRecording, setCustomRecording] = useState(false);
  const isPreset = (PRESETS as readonly string[]).includes(key);

  const savedToast = (saved: string) => void toast.success(t("settings.hotkey.saved", { key: keyDisplayText(saved, language) }));
  const choose = useAction(
    async (preset: string) => {
      await updateBinding("transcribe", preset);
      return preset;
    },
    { onSuccess: savedToast, onError: (error) => showHotkeyError(t, error) },
  );

  const fnWarning = key === "fn" && !fnUnavailable && fnUsage.value !== undefined && fnUsage.value !== 0;
  const warning = check.value?.verdict === "warn" ? hotkeyWarningKey(check.value.code) : null;
  const status =
    test.result === "match"
      ? t("settings.hotkey.test.match")
      : test.result === "mismatch"
        ? t("settings.hotkey.test.mismatch", { key: label })
        : test.result === "timeout"
          ? t("settings.hotkey.test.timeout")
          : test.running
            ? t("settings.hotkey.test.waiting")
            : "";
  const items = PRESETS.map((preset) => {
    const unavailable = preset === "fn" && fnUnavailable;
    const hint = t(unavailable ? "settings.hotkey.presets.fn.unavailable" : `settings.hotkey.presets.${preset}.hint`);
    return { id: preset, label: keyDisplayText(preset, language), hint, disabled: unavailable };
  });

  return (
    <div className="hotkey-panel" data-compact={compact || undefined}>
      {test.running ? <TestListener onEvent={test.onEvent} /> : null}
      <div className="hotkey-header">
        {compact && status !== "" ? (
          <span className="hotkey-test-status" role="status" data-result={test.result ?? undefined}>
            {status}
          </span>
        ) : (
          <span className="hotkey-current">{t("settings.hotkey.current", { key: label })}</span>
        )}
        <Button
          variant="secondary"
          size="sm"
          className="hotkey-test"
          disabled={disabled || customRecording || !trusted}
          onClick={test.running ? test.stop : test.start}
        >
          {test.running ? t("settings.hotkey.test.stop") : t("settings.hotkey.test.start")}
        </Button>
      </div>
      {compact ? null : (
        <p className="hotkey-test-status" role="status" data-result={test.result ?? undefined}>
          {status}
        </p>
      )}
      <fieldset className="hotkey-presets" data-columns={compact ? 3 : undefined} disabled={disabled || test.running || customRecording}>
        <ChoiceGroup
          label={t("settings.groups.hotkey")}
          items={items}
          value={isPreset ? key : null}
          onChange={(preset) => {
            if (preset !== key && settings) {
              void choose.run(preset);
            }
          }}
          renderItem={(item, chosen) => (
            <span className="preset" aria-label={`${item.label} · ${item.hint}`}>
              <span className="radio-dot" data-on={chosen} aria-hidden="true" />
              <span className="preset-key">{item.label}</span>
              {compact && !item.disabled ? null : <span className="preset-hint">{item.hint}</span>}
            </span>
          )}
        />
      </fieldset>
      {fnWarning ? (
        <div className="hotkey-fn-warning">
          <WarningLine text={t("settings.hotkey.fnWarning")} />
          <Button variant="ghost" size="sm" onClick={() => void commands.openSettingsPane("Keyboard")}>
            {t("settings.hotkey.openKeyboard")}
          </Button>
        </div>
      ) : compact && isPreset ? (
        <p className="preset-hint">{items.find((item) => item.id === key)?.hint}</p>
      ) : null}
      <div className="hotkey-custom">
        <span className="radio-dot" data-on={!isPreset} aria-hidden="true" />
        <KeyField
          bindingId="transcribe"
          title={t("settings.hotkey.custom.label")}
          description={t("settings.hotkey.custom.hint")}
          descriptionMode={compact ? "tooltip" : "inline"}
          idleText={isPreset ? t("settings.hotkey.custom.pick") : undefined}
          disabled={disabled || test.running || !trusted}
          onRecordingChange={setCustomRecording}
          onSaved={savedToast}
        />
      </div>
      {warning ? <WarningLine text={t(warning)} /> : null}
      {!trusted ? <WarningLine text={t("settings.hotkey.noAx", { place: `${t("sidebar.general")} › ${t("settings.groups.permissions")}` })} /> : null}
    </div>
  );
}
