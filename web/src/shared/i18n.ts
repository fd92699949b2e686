import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import { commands } from "./ipc/commands";
import en from "./locales/en/translation.json";
import th from "./locales/th/translation.json";
import { locale as osLocale } from "./services/os";

export const resources = {
  en: { translation: en },
  th: { translation: th },
} as const;

/** Thai first; English fills any key Thai lacks. Texts are rendered as text, never markup. */
void i18n.use(initReactI18next).init({
  resources,
  lng: "th",
  fallbackLng: "en",
  interpolation: { escapeValue: false },
  returnNull: false,
  showSupportNotice: false,
});

export interface Language {
  code: string;
  name: string;
  nativeName: string;
  priority?: number;
  direction?: "ltr" | "rtl";
}

const LANGUAGE_RECORDS: Record<string, Omit<Language, "code">> = {
  th: { name: "Thai", nativeName: "ไทย", priority: 1 },
  en: { name: "English", nativeName: "English", priority: 2 },
};

/** Every catalogue, by priority, then by name; a catalogue without a record comes last under its code. */
export function languages(codes: readonly string[] = Object.keys(resources)): Language[] {
  const list = codes.map((code): Language => LANGUAGE_RECORDS[code] ? { code, ...LANGUAGE_RECORDS[code] } : { code, name: code, nativeName: code });
  return list.sort((a, b) => {
    if (a.priority !== undefined || b.priority !== undefined) {
      return (a.priority ?? Infinity) - (b.priority ?? Infinity);
    }
    return a.name.localeCompare(b.name);
  });
}

export function direction(code: string): "ltr" | "rtl" {
  return LANGUAGE_RECORDS[code]?.direction ?? "ltr";
}

/** Maps a language tag (th-TH, en_US, EN) to an offered catalogue code, or null. */
export function matchLanguage(tag: string | null | undefined, offered: readonly string[] = Object.keys(resources)): string | null {
  if (!tag) {
    return null;
  }
  const normalised = tag.toLowerCase().replace(/_/g, "-");
  const codes = new Map(offered.map((code) => [code.toLowerCase(), code]));
  const whole = codes.get(normalised);
  if (whole) {
    return whole;
  }
  const parts = normalised.split("-");
  const primary = parts[0];
  let candidate = primary;
  if (primary === "zh") {
    const traditional =
      normalised.includes("hant") || (!normalised.includes("hans") && ["tw", "hk", "mo"].some((p) => normalised.includes(p)));
    candidate = traditional ? "zh-tw" : "zh";
  } else if (primary === "yue") {
    candidate = normalised.includes("hans") ? "zh" : "zh-tw";
  }
  return codes.get(candidate) ?? null;
}

/** The locale pages format dates and times with. */
export function dateLocale(language: string): string {
  return language.startsWith("th") ? "th-TH-u-ca-gregory" : "en-GB";
}

/** Puts the language's code and direction on the root element. */
export function markDocumentLanguage(code: string = i18n.language): void {
  if (typeof document === "undefined") {
    return;
  }
  document.documentElement.lang = code;
  document.documentElement.dir = direction(code);
}

async function changeTo(code: string | null): Promise<void> {
  if (code && code !== i18n.language) {
    await i18n.changeLanguage(code);
  }
}

/**
 * Takes the language from the settings record; only when that has none (or cannot be
 * read) from the OS locale. A stored language without a catalogue keeps the current one.
 */
export async function syncLanguage(): Promise<void> {
  try {
    let stored: string | undefined;
    try {
      const answer = await commands.getAppSettings();
      stored = answer.status === "ok" ? answer.data.app_language : undefined;
    } catch {
      stored = undefined;
    }
    if (stored) {
      await changeTo(matchLanguage(stored));
      return;
    }
    await changeTo(matchLanguage(await osLocale()));
  } catch (error) {
    console.warn("Failed to sync language from settings:", error);
  }
}

let following = false;
let firstSync: Promise<void> = Promise.resolve();

/** Starts following language changes on the root element and syncs once, without waiting. */
export function startLanguage(): void {
  if (!following) {
    following = true;
    i18n.on("languageChanged", (code) => markDocumentLanguage(code));
  }
  firstSync = syncLanguage();
}

/** Settles once the start-up language sync has, so that a text shown at start is in the user's language. */
export function languageSettled(): Promise<void> {
  return firstSync;
}

export default i18n;
