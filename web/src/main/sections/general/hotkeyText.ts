import type { KeyEvent } from "../../../shared/ipc/types";

const ERROR_CODES: Record<string, string> = {
  "typing-key": "typingKey",
  "cancel-key": "cancelKey",
  "system-shortcut": "systemShortcut",
  "caps-lock": "capsLock",
  mouse: "mouse",
  "in-use": "inUse",
};

const WARNING_CODES: Record<string, string> = {
  shift: "shift",
  "busy-modifier": "busyModifier",
  "fkey-needs-fn": "fkeyNeedsFn",
  "keyed-secure-input": "keyedSecureInput",
};

/** A failure as text: the native side answers texts; anything else reads as its message. */
export function failureText(error: unknown): string {
  if (typeof error === "string") {
    return error;
  }
  if (error instanceof Error) {
    return error.message;
  }
  return String(error);
}

/** The catalogue key of a key change's failure, read from the "hotkey:<code>" in its text. */
export function hotkeyErrorKey(error: unknown): string {
  const text = failureText(error);
  if (text.includes("secure-input-active")) {
    return "secureInput.recorderBlocked";
  }
  const code = /hotkey:([a-z-]+)/.exec(text)?.[1];
  const name = code === undefined ? undefined : ERROR_CODES[code];
  return name ? `settings.hotkey.errors.${name}` : "settings.hotkey.errors.generic";
}

/** The catalogue key of a warn verdict's code, or null for a code the panel does not show. */
export function hotkeyWarningKey(code: string | null | undefined): string | null {
  const name = code ? WARNING_CODES[code] : undefined;
  return name ? `settings.hotkey.warnings.${name}` : null;
}

/** What the key field keeps between the events of one recording. */
export interface RecordingMemory {
  shown: string;
  keyed: string;
  modifierOnly: string;
}

export const EMPTY_MEMORY: RecordingMemory = { shown: "", keyed: "", modifierOnly: "" };

export type RecorderStep =
  | { kind: "ignore" }
  | { kind: "cancel" }
  | { kind: "remember"; memory: RecordingMemory }
  | { kind: "finish"; combination: string };

/**
 * One key event while a key field records. The release of the key that pressed the button
 * (space, return) is dropped; a modifier-only key is taken when its last modifier goes up.
 */
export function recorderStep(memory: RecordingMemory, event: KeyEvent): RecorderStep {
  const key = event.key;
  if (key?.startsWith("mouse")) {
    return { kind: "ignore" };
  }
  if (key === "escape" && event.modifiers.length === 0) {
    return event.is_key_down ? { kind: "cancel" } : { kind: "ignore" };
  }
  if (!event.is_key_down && (key === "return" || key === "space") && !memory.keyed) {
    return { kind: "ignore" };
  }
  if (event.is_key_down) {
    if (!event.hotkey_string) {
      return { kind: "ignore" };
    }
    const combination = event.hotkey_string;
    return {
      kind: "remember",
      memory: key ? { ...memory, shown: combination, keyed: combination } : { ...memory, shown: combination, modifierOnly: combination },
    };
  }
  if (key !== null) {
    const combination = memory.keyed || event.hotkey_string;
    return combination ? { kind: "finish", combination } : { kind: "ignore" };
  }
  if (event.modifiers.length === 0 && !memory.keyed && memory.modifierOnly) {
    return { kind: "finish", combination: memory.modifierOnly };
  }
  return { kind: "ignore" };
}
