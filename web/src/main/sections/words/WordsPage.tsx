import { useTranslation } from "react-i18next";
import { SettingsGroup } from "../../../shared/ui/SettingRow";
import { DictionaryEditor } from "./DictionaryEditor";
import { LearnSuggestions } from "./LearnSuggestions";
import { SnippetsEditor } from "./SnippetsEditor";

/** The words dictation must get right: the account's word list, learned fixes, and snippets. */
export function WordsPage() {
  const { t } = useTranslation();
  return (
    <section className="page words-page" data-page="words">
      <SettingsGroup title={t("sidebar.words")}>
        <DictionaryEditor />
      </SettingsGroup>
      <SettingsGroup title={t("settings.learn.title")}>
        <LearnSuggestions />
      </SettingsGroup>
      <SettingsGroup title={t("settings.snippets.title")}>
        <SnippetsEditor />
      </SettingsGroup>
    </section>
  );
}
