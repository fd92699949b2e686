import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useCommand, useSettings } from "../../shared/hooks";
import { getVersion } from "../../shared/services/app";
import { Icon } from "../../shared/ui/Icon";
import { AccessibilityBanner, SecureInputBanner } from "../access/banners";
import { UpdateBanner } from "../update/UpdateBanner";
import { UpdateStatus } from "../update/UpdateChecker";
import { useAccountStatus } from "./account";
import { Logo } from "./Logo";
import { SECTIONS, type RouteName, type SectionPages, type SectionRow } from "./sections";

const ICONS = {
  house: "house",
  book: "book",
  smile: "smile",
  chart: "chart",
  notebook: "notebook",
  flask: "flask",
  user: "user",
  cog: "cog",
  buoy: "buoy",
} as const;

function AccountLine({ onSignUp }: { onSignUp: () => void }) {
  const { t } = useTranslation();
  const status = useAccountStatus();
  if (!status) {
    return null;
  }
  if (!status.me) {
    return <span className="account-line">{status.online ? t("account.loggedOut") : t("account.offline")}</span>;
  }
  return (
    <span className="account-line">
      {status.me.email ? <span className="account-email">{status.me.email}</span> : null}
      {!status.online ? <span className="account-stale">({t("account.stale")})</span> : null}
      {!status.me.email_verified ? (
        <button type="button" className="account-verify" onClick={onSignUp}>
          {t("account.verifyEmail")}
        </button>
      ) : null}
    </span>
  );
}

function Version() {
  const { value, error } = useCommand(getVersion, []);
  useEffect(() => {
    if (error !== undefined) {
      console.error("Failed to get app version:", error);
    }
  }, [error]);
  return <span className="app-version">{value ? `v${value}` : ""}</span>;
}

export interface SidebarAppProps {
  section: RouteName;
  pages: SectionPages;
  switchSection: (target: RouteName) => void;
  startPreview: () => void;
}

/** Sidebar, content area with the banners above the page, and the footer line. */
export function SidebarApp({ section, pages, switchSection, startPreview }: SidebarAppProps) {
  const { t, i18n } = useTranslation();
  const { settings } = useSettings();
  const content = useRef<HTMLElement>(null);
  const Page = pages[section];

  useEffect(() => {
    content.current?.scrollTo({ top: 0 });
  }, [section]);

  const row = (entry: SectionRow) => {
    const label = t(entry.labelKey);
    const current = entry.route === section;
    return (
      <li key={entry.route}>
        <button
          type="button"
          data-route={entry.route}
          aria-current={current ? "page" : undefined}
          title={label}
          onClick={() => switchSection(entry.route)}
        >
          <Icon name={ICONS[entry.icon]} size={20} />
          <span className="nav-label">{label}</span>
        </button>
      </li>
    );
  };

  return (
    <div className="app" dir={i18n.dir(i18n.language)}>
      <div className="app-row">
        <aside className="sidebar">
          <Logo width={120} />
          <nav aria-label={t("sidebar.label")}>
            <ul className="nav-top">{SECTIONS.filter((entry) => !entry.bottom && entry.enabled(settings)).map(row)}</ul>
            <ul className="nav-bottom">{SECTIONS.filter((entry) => entry.bottom && entry.enabled(settings)).map(row)}</ul>
          </nav>
        </aside>
        <main className="content" ref={content}>
          <div className="content-inner">
            <UpdateBanner />
            <AccessibilityBanner />
            <SecureInputBanner />
            <Page startPreview={startPreview} />
          </div>
        </main>
      </div>
      <footer>
        <AccountLine onSignUp={() => switchSection("account")} />
        <span className="footer-right">
          <UpdateStatus />
          <span className="footer-dot">•</span>
          <Version />
        </span>
      </footer>
    </div>
  );
}
