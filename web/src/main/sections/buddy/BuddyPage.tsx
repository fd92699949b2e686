import { useTranslation } from "react-i18next";

/** The buddy section's page; its content arrives with the page's own work. */
export function BuddyPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="buddy">
      <h1 className="page-title">{t("sidebar.buddy")}</h1>
    </section>
  );
}
