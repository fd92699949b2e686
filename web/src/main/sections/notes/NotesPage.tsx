import { useTranslation } from "react-i18next";

/** The notes section's page; its content arrives with the page's own work. */
export function NotesPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="notes">
      <h1 className="page-title">{t("sidebar.notes")}</h1>
    </section>
  );
}
