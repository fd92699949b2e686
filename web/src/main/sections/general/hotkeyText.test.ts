import { describe, expect, it } from "vitest";
import type { KeyEvent } from "../../../shared/ipc/types";
import { EMPTY_MEMORY, hotkeyErrorKey, hotkeyWarningKey, recorderStep, type RecorderStep } from "./hotkeyText";

const down = (hotkey: string, key: string | null, modifiers: string[] = []): KeyEvent => ({ modifiers, key, is_key_down: true, hotkey_string: hotkey });
const up = (hotkey: string, key: string | null, modifiers: string[] = []): KeyEvent => ({ modifiers, key, is_key_down: false, hotkey_string: hotkey });

// Feeds a recording its events and answers how it ended, or "recording" while it goes on.
function record(events: KeyEvent[]): string {
  let memory = EMPTY_MEMORY;
  for (const event of events) {
    const step: RecorderStep = recorderStep(memory, event);
    if (step.kind === "cancel") return "cancelled";
    if (step.kind === "finish") return step.combination;
    if (step.kind === "remember") memory = step.memory;
  }
  return "recording";
}

describe("recording a key", () => {
  it.each([
    { name: "Right ⌥ alone, taken when it goes up", events: [down("option_right", null, ["option_right"]), up("", null)], expected: "option_right" },
    {
      name: "⌃ ⌘ V, the combination of the V key-down",
      events: [down("ctrl", null, ["ctrl"]), down("ctrl+command", null, ["ctrl", "command"]), down("ctrl+command+v", "v", ["ctrl", "command"]), up("ctrl+command", "v", ["ctrl", "command"])],
      expected: "ctrl+command+v",
    },
    { name: "Escape alone cancels", events: [down("escape", "escape")], expected: "cancelled" },
    { name: "⌃ Escape is a key like any other", events: [down("ctrl+escape", "escape", ["ctrl"]), up("ctrl", "escape", ["ctrl"])], expected: "ctrl+escape" },
    { name: "the release of the space that clicked the button", events: [up("", "space")], expected: "recording" },
    { name: "mouse buttons never finish", events: [down("mouse4", "mouse4"), up("", "mouse4")], expected: "recording" },
    { name: "a modifier still held keeps waiting", events: [down("ctrl+shift", null, ["ctrl", "shift"]), up("ctrl", null, ["ctrl"])], expected: "recording" },
    { name: "a key released without a key-down seen", events: [up("f5", "f5")], expected: "f5" },
  ])("$name", ({ events, expected }) => {
    expect(record(events)).toBe(expected);
  });
});

describe("failure texts", () => {
  it.each([
    ["change_binding: hotkey:in-use (transcribe)", "settings.hotkey.errors.inUse"],
    ["hotkey:fn-unavailable", "settings.hotkey.errors.fnUnavailable"],
    ["hotkey:typing-key", "settings.hotkey.errors.typingKey"],
    ["hotkey:caps-lock", "settings.hotkey.errors.capsLock"],
    ["hotkey:unknown-thing", "settings.hotkey.errors.generic"],
    ["Failed to update binding", "settings.hotkey.errors.generic"],
    ["recorder: secure-input-active", "secureInput.recorderBlocked"],
  ])("%s", (text, key) => {
    expect(hotkeyErrorKey(text)).toBe(key);
  });

  it("names only the warnings the panel shows", () => {
    expect(["shift", "busy-modifier", "fkey-needs-fn", "keyed-secure-input", "other", null].map(hotkeyWarningKey)).toEqual([
      "settings.hotkey.warnings.shift",
      "settings.hotkey.warnings.busyModifier",
      "settings.hotkey.warnings.fkeyNeedsFn",
      "settings.hotkey.warnings.keyedSecureInput",
      null,
      null,
    ]);
  });
});
