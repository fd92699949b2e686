import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getVersion } from "../shared/services/app";
import { platform } from "../shared/services/os";

const TOP_ROUTES = ["home", "words", "buddy", "stats", "notes"] as const;
const BOTTOM_ROUTES = ["account", "general", "help"] as const;

/** The main window's frame; the pages fill its content area. */
export function App() {
  const { t } = useTranslation();
  const [version, setVersion] = useState("");

  useEffect(() => {
    document.documentElement.dataset.platform = platform();
    getVersion().then(setVersion, (error) => console.error("Failed to get app version:", error));
  }, []);

  const row = (route: string) => (
    <li key={route}>
      <button type="button" data-route={route}>
        {t(`sidebar.${route}`)}
      </button>
    </li>
  );

  return (
    <div className="app">
      <nav aria-label={t("sidebar.label")}>
        <ul>{TOP_ROUTES.map(row)}</ul>
        <ul>{BOTTOM_ROUTES.map(row)}</ul>
      </nav>
      <main />
      <footer>
        <span className="app-version">{version ? `v${version}` : ""}</span>
      </footer>
    </div>
  );
}
