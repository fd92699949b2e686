import { useTranslation } from "react-i18next";

/** The home section's page; its content arrives with the page's own work. */
export function HomePage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="home">
      <h1 className="page-title">{t("sidebar.home")}</h1>
    </section>
  );
}
