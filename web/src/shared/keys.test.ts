import { describe, expect, it } from "vitest";
import { dictationKey, keyDisplayText } from "./keys";

describe("key display text", () => {
  it("turns stored key texts into symbols and words", () => {
    const rows: [string, string, string][] = [
      ["option_right", "th", "⌥ ขวา"],
      ["option_right", "en", "Right ⌥"],
      ["shift_left", "th", "⇧ ซ้าย"],
      ["shift_left", "en", "Left ⇧"],
      ["command_left", "th-TH", "⌘ ซ้าย"],
      ["ctrl_right", "en", "Right ⌃"],
      ["fn", "th", "fn 🌐"],
      ["ctrl+command+v", "en", "⌃ ⌘ V"],
      ["command+ctrl+v", "th", "⌃ ⌘ V"],
      ["fn+f5", "en", "fn F5"],
      ["fn+f13", "en", "F13"],
      ["fn+f24", "en", "F24"],
      ["fn+dictation", "en", "Dictation"],
      ["command+shift+space", "en", "⇧ ⌘ Space"],
      ["option_left+shift+a", "th", "⌥ ⇧ A"],
      ["", "th", ""],
    ];
    for (const [key, language, text] of rows) {
      expect(keyDisplayText(key, language), `${key} in ${language}`).toBe(text);
    }
  });

  it("finds the dictation key, falling back to the right Option key", () => {
    const binding = (current_binding: string) => ({ transcribe: { id: "transcribe", name: "", description: "", default_binding: "option_right", current_binding } });
    expect(dictationKey({ bindings: binding("command_right") })).toBe("command_right");
    expect(dictationKey({ bindings: binding("") })).toBe("option_right");
    expect(dictationKey({ bindings: {} })).toBe("option_right");
    expect(dictationKey(null)).toBe("option_right");
  });
});
