import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useEvent, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import type { KeyEvent } from "../../../shared/ipc/types";
import { keyDisplayText } from "../../../shared/keys";
import { SettingRow } from "../../../shared/ui/SettingRow";
import { useOutsidePress } from "../../../shared/ui/useOutsidePress";
import { EMPTY_MEMORY, recorderStep } from "./hotkeyText";
import { showHotkeyError, showRecorderError } from "./keyToasts";

export interface KeyFieldProps {
  bindingId: string;
  title?: string;
  description?: string;
  descriptionMode?: "tooltip" | "inline";
  disabled?: boolean;
  /** Shown on the key button instead of the key. */
  idleText?: string;
  onRecordingChange?: (recording: boolean) => void;
  onSaved?: (key: string) => void;
}

async function stopRecording(): Promise<void> {
  try {
    await commands.stopOlvoKeysRecording();
  } catch (error) {
    console.error("Failed to stop recording:", error);
  }
}

/** Listens to the recorder's key events only while it is mounted. */
function KeyListener({ onEvent }: { onEvent: (event: KeyEvent) => void }) {
  useEvent(plainEvents.olvoKeysEvent, onEvent);
  return null;
}

/** One binding's key: click to record a new one, Escape or a click outside cancels. */
export function KeyField({ bindingId, title, description, descriptionMode = "tooltip", disabled = false, idleText, onRecordingChange, onSaved }: KeyFieldProps) {
  const { t, i18n } = useTranslation();
  const { settings, isLoading, isUpdating, updateBinding, resetBinding } = useSettings();
  const [recording, setRecording] = useState(false);
  const [shown, setShown] = useState("");
  const memory = useRef(EMPTY_MEMORY);
  const previous = useRef("");
  const active = useRef(false);
  const box = useRef<HTMLDivElement>(null);
  const binding = settings?.bindings?.[bindingId];

  const nameKey = `settings.general.shortcut.bindings.${bindingId}.name`;
  const descriptionKey = `settings.general.shortcut.bindings.${bindingId}.description`;
  const rowTitle = title ?? (i18n.exists(nameKey) ? t(nameKey) : (binding?.name ?? bindingId));
  const rowDescription = description ?? (i18n.exists(descriptionKey) ? t(descriptionKey) : binding?.description);

  const setActive = useCallback(
    (on: boolean) => {
      active.current = on;
      memory.current = EMPTY_MEMORY;
      setShown("");
      setRecording(on);
      onRecordingChange?.(on);
    },
    [onRecordingChange],
  );

  const restorePrevious = useCallback(async () => {
    if (!previous.current) {
      return;
    }
    try {
      await updateBinding(bindingId, previous.current);
    } catch (error) {
      console.error("Failed to restore original binding:", error);
      showHotkeyError(t, error);
    }
  }, [bindingId, t, updateBinding]);

  const start = useAction((id: string) => commands.startOlvoKeysRecording(id), {
    onSuccess: () => setActive(true),
    onError: (error) => {
      console.error("Failed to start recording:", error);
      showRecorderError(t, error);
    },
  });

  const finish = async (combination: string) => {
    active.current = false;
    try {
      await updateBinding(bindingId, combination);
      onSaved?.(combination);
    } catch (error) {
      console.error("Failed to change binding:", error);
      showHotkeyError(t, error);
      await restorePrevious();
    }
    void stopRecording();
    setActive(false);
  };

  const cancel = useCallback(() => {
    if (!active.current) {
      return;
    }
    active.current = false;
    void stopRecording();
    const restore = async () => {
      await restorePrevious();
      setActive(false);
    };
    void restore();
  }, [restorePrevious, setActive]);

  const onEvent = (event: KeyEvent) => {
    if (!active.current) {
      return;
    }
    const step = recorderStep(memory.current, event);
    if (step.kind === "cancel") {
      cancel();
    } else if (step.kind === "remember") {
      memory.current = step.memory;
      setShown(step.memory.shown);
    } else if (step.kind === "finish") {
      void finish(step.combination);
    }
  };

  useOutsidePress(box, recording, cancel);
  // Going away while recording stores nothing, but the recorder must not keep running.
  useEffect(
    () => () => {
      if (active.current) {
        active.current = false;
        void stopRecording();
      }
    },
    [],
  );

  const reset = useAction(async (id: string) => {
    await resetBinding(id);
    return binding?.default_binding ?? "";
  }, {
    onSuccess: (key) => onSaved?.(key),
    onError: (error) => {
      console.error("Failed to reset binding:", error);
      showHotkeyError(t, error);
    },
  });

  if (isLoading) {
    return (
      <SettingRow grouped title={t("settings.general.shortcut.title")} description={t("settings.general.shortcut.description")}>
        <span className="key-field-note">{t("settings.general.shortcut.loading")}</span>
      </SettingRow>
    );
  }
  if (!settings?.bindings || Object.keys(settings.bindings).length === 0 || !binding) {
    const missing = settings?.bindings && Object.keys(settings.bindings).length > 0;
    return (
      <SettingRow grouped title={t("settings.general.shortcut.title")} description={t(missing ? "settings.general.shortcut.notFound" : "settings.general.shortcut.description")}>
        <span className="key-field-note">{t("settings.general.shortcut.none")}</span>
      </SettingRow>
    );
  }

  const updating = isUpdating(`binding_${bindingId}`);
  const language = i18n.language;
  return (
    <SettingRow grouped title={rowTitle} description={rowDescription} descriptionMode={descriptionMode} disabled={disabled}>
      <div className="key-field" data-binding={bindingId}>
        {recording ? (
          <div ref={box} className="key-field-recording" role="status">
            <KeyListener onEvent={onEvent} />
            {shown ? keyDisplayText(shown, language) : t("settings.general.shortcut.pressKeys")}
          </div>
        ) : (
          <button
            type="button"
            className="key-field-button"
            disabled={disabled}
            onClick={() => {
              previous.current = binding.current_binding ?? "";
              void start.run(bindingId);
            }}
          >
            {idleText ?? keyDisplayText(binding.current_binding, language)}
          </button>
        )}
        {/* A key whose default is no key goes back to none: the button shows only while a key is set. */}
        {binding.default_binding || binding.current_binding ? (
          <button type="button" className="btn btn-ghost btn-sm key-field-reset" disabled={disabled || updating} onClick={() => void reset.run(bindingId)}>
            {t("settings.hotkey.reset", {
              key: binding.default_binding ? keyDisplayText(binding.default_binding, language) : t("settings.keys.unset"),
            })}
          </button>
        ) : null}
      </div>
    </SettingRow>
  );
}
