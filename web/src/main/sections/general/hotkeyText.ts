import { HOTKEY_ERROR_PREFIX, type HotkeyError, type HotkeyWarningCode, type KeyRecordingError } from "../../../shared/ipc/codes";
import type { KeyEvent } from "../../../shared/ipc/types";

// Each refusal's text under settings.hotkey.errors; a key that cannot be read gets the generic one.
const ERROR_KEYS = {
  invalid: "generic",
  "typing-key": "typingKey",
  "cancel-key": "cancelKey",
  "system-shortcut": "systemShortcut",
  "caps-lock": "capsLock",
  mouse: "mouse",
  "in-use": "inUse",
  "fn-unavailable": "fnUnavailable",
} as const satisfies Record<HotkeyError, string>;

const WARNING_KEYS = {
  shift: "shift",
  "busy-modifier": "busyModifier",
  "fkey-needs-fn": "fkeyNeedsFn",
  "keyed-secure-input": "keyedSecureInput",
} as const satisfies Record<HotkeyWarningCode, string>;

const SECURE_INPUT: KeyRecordingError = "secure-input-active";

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

/** Whether a failure is the recorder's refusal while Secure Input is on. */
export function isSecureInputRefusal(error: unknown): boolean {
  return failureText(error).includes(SECURE_INPUT);
}

/** The catalogue key of a key change's failure, read from the "hotkey:<code>" in its text. */
export function hotkeyErrorKey(error: unknown): string {
  if (isSecureInputRefusal(error)) {
    return "secureInput.recorderBlocked";
  }
  const text = failureText(error);
  const at = text.indexOf(HOTKEY_ERROR_PREFIX);
  const code = at < 0 ? undefined : /^[a-z-]+/.exec(text.slice(at + HOTKEY_ERROR_PREFIX.length))?.[0];
  const name = code !== undefined && Object.hasOwn(ERROR_KEYS, code) ? ERROR_KEYS[code as HotkeyError] : "generic";
  return `settings.hotkey.errors.${name}`;
}

/** The catalogue key of a warn verdict's code, or null for a code the panel does not show. */
export function hotkeyWarningKey(code: string | null | undefined): string | null {
  return code && Object.hasOwn(WARNING_KEYS, code) ? `settings.hotkey.warnings.${WARNING_KEYS[code as HotkeyWarningCode]}` : null;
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
