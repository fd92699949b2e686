import { describe, expect, it } from "vitest";
import { diagnosticVerdict } from "./diagnostic";

describe("the keyboard diagnostic's verdict", () => {
  it.each([
    { name: "blocked, even with modifier events", report: { secure_input_enabled: true, key_down: 0, flags_changed: 4, mouse: 1 }, verdict: "blocked" },
    { name: "modifiers but no keys", report: { secure_input_enabled: false, key_down: 0, flags_changed: 2, mouse: 0 }, verdict: "suspicious" },
    { name: "nothing at all", report: { secure_input_enabled: false, key_down: 0, flags_changed: 0, mouse: 0 }, verdict: "noEvents" },
    { name: "keys arrive", report: { secure_input_enabled: true, key_down: 3, flags_changed: 0, mouse: 0 }, verdict: "ok" },
    { name: "mouse only", report: { secure_input_enabled: false, key_down: 0, flags_changed: 0, mouse: 2 }, verdict: "ok" },
  ])("$name", ({ report, verdict }) => {
    expect(diagnosticVerdict(report)).toBe(verdict);
  });
});
