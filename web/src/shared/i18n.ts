import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./locales/en/translation.json";
import th from "./locales/th/translation.json";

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

/** The locale pages format dates and times with. */
export function dateLocale(language: string): string {
  return language.startsWith("th") ? "th-TH-u-ca-gregory" : "en-GB";
}

export default i18n;
