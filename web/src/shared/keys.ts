import type { AppSettings } from "./ipc/types";

const SIDED: Record<string, { symbol: string; side: "right" | "left" }> = {
  option_right: { symbol: "⌥", side: "right" },
  option_left: { symbol: "⌥", side: "left" },
  command_right: { symbol: "⌘", side: "right" },
  command_left: { symbol: "⌘", side: "left" },
  ctrl_right: { symbol: "⌃", side: "right" },
  ctrl_left: { symbol: "⌃", side: "left" },
  shift_right: { symbol: "⇧", side: "right" },
  shift_left: { symbol: "⇧", side: "left" },
};

// Combinations always read in this order, whatever order the stored text has.
const MODIFIERS: readonly [string, string][] = [
  ["ctrl", "⌃"],
  ["option", "⌥"],
  ["shift", "⇧"],
  ["command", "⌘"],
];

export const DEFAULT_DICTATION_KEY = "option_right";

function isModifier(part: string, name: string): boolean {
  return part === name || part.startsWith(`${name}_`);
}

/** A stored key text as the user reads it: "⌥ ขวา", "Right ⌥", "⌃ ⌘ V", "fn 🌐". */
export function keyDisplayText(key: string, language: string): string {
  if (key === "fn") {
    return "fn 🌐";
  }
  const sided = SIDED[key];
  if (sided) {
    if (language.startsWith("th")) {
      return `${sided.symbol} ${sided.side === "right" ? "ขวา" : "ซ้าย"}`;
    }
    return `${sided.side === "right" ? "Right" : "Left"} ${sided.symbol}`;
  }
  if (key === "") {
    return "";
  }
  const parts = key.split("+");
  const pieces = MODIFIERS.filter(([name]) => parts.some((part) => isModifier(part, name))).map(([, symbol]) => symbol);
  const main = parts.find((part) => part !== "fn" && !MODIFIERS.some(([name]) => isModifier(part, name)));
  const highFunctionKey = main !== undefined && /^f(1[3-9]|2[0-4])$/.test(main);
  if (parts.includes("fn") && !highFunctionKey && main !== "dictation") {
    pieces.push("fn");
  }
  if (main) {
    pieces.push(main.charAt(0).toUpperCase() + main.slice(1));
  }
  return pieces.join(" ");
}

/** The stored dictation key, or the default when the record has none. */
export function dictationKey(settings: Pick<AppSettings, "bindings"> | null | undefined): string {
  const stored = settings?.bindings?.transcribe?.current_binding;
  return stored ? stored : DEFAULT_DICTATION_KEY;
}
