import { useTranslation } from "react-i18next";

/** The stats section's page; its content arrives with the page's own work. */
export function StatsPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="stats">
      <h1 className="page-title">{t("sidebar.stats")}</h1>
    </section>
  );
}
