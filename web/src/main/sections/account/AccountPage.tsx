import { useTranslation } from "react-i18next";

/** The account section's page; its content arrives with the page's own work. */
export function AccountPage() {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="account">
      <h1 className="page-title">{t("sidebar.account")}</h1>
    </section>
  );
}
