import { useTranslation } from "react-i18next";

/** The words section's page; its content arrives with the page's own work. */
export function WordsPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="words">
      <h1 className="page-title">{t("sidebar.words")}</h1>
    </section>
  );
}
