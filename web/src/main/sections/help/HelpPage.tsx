import { useTranslation } from "react-i18next";

/** The help section's page; its content arrives with the page's own work. */
export function HelpPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="help">
      <h1 className="page-title">{t("sidebar.help")}</h1>
    </section>
  );
}
