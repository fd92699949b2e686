import { useTranslation } from "react-i18next";
import type { RouteName } from "./sections";

/** Stands for a section whose page is not built yet: its title only. */
export function placeholderPage(route: RouteName) {
  return function PlaceholderPage() {
    const { t } = useTranslation();
    return (
      <section className="page" data-page={route}>
        <h1 className="page-title">{t(`sidebar.${route}`)}</h1>
      </section>
    );
  };
}
