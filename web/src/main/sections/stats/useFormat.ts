// Numbers and days as the dashboard writes them in the page's language.
import { useTranslation } from "react-i18next";
import { dateLocale } from "../../../shared/i18n";
import type { DayWords } from "../../../shared/ipc/types";
import { dayLabel } from "./insights";

export function useFormat() {
  const { i18n } = useTranslation();
  const locale = dateLocale(i18n.language);
  return {
    locale,
    number: (n: number, digits = 0) => n.toLocaleString(i18n.language, { maximumFractionDigits: digits }),
    day: (day: DayWords | string) => dayLabel(typeof day === "string" ? day : day.day, locale),
  };
}
