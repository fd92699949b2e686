import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useCommand } from "../../../shared/hooks";
import { commands, type Result } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import { getVersion } from "../../../shared/services/app";
import { openUrl } from "../../../shared/services/opener";
import { osVersion, platform } from "../../../shared/services/os";
import { Button } from "../../../shared/ui/Button";
import { SettingRow, SettingsGroup } from "../../../shared/ui/SettingRow";
import { CONTACT_URL, HELP_URL, OLVO_SOURCE_URL } from "../../links";
import { downloading, updateSummary, useUpdateState } from "../../update/updateState";
import { diagnosticsText } from "./diagnostics";
import { FeedbackForm } from "./FeedbackForm";

// Versions read the same in every language.
function versionLabel(version: string): string {
  return `v${version}`;
}

async function open(url: string): Promise<void> {
  try {
    await openUrl(url);
  } catch (error) {
    console.error("Failed to open the address:", error);
  }
}

async function emitLogged(send: () => Promise<void>): Promise<void> {
  try {
    await send();
  } catch (error) {
    console.error("Failed to send the update request:", error);
  }
}

function UpdateButton() {
  const { t } = useTranslation();
  const summary = updateSummary(useUpdateState());
  switch (summary.kind) {
    case "installing":
      return (
        <span className="update-button-status">
          {downloading(summary.progress) ? t("footer.downloading", { progress: summary.progress }) : t("footer.installing")}
        </span>
      );
    case "checking":
      return <span className="update-button-status">{t("footer.checkingUpdates")}</span>;
    case "install":
      return (
        <Button size="sm" onClick={() => void emitLogged(() => plainEvents.installUpdate.emit(null))}>
          {t("footer.updateTo", { version: summary.version })}
        </Button>
      );
    default:
      return (
        <Button variant="secondary" size="sm" onClick={() => void emitLogged(() => plainEvents.checkForUpdates.emit(null))}>
          {summary.kind === "upToDate" ? t("footer.upToDate") : t("footer.checkForUpdates")}
        </Button>
      );
  }
}

function failureText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error !== "") {
    return error;
  }
  return error instanceof Error && error.message ? error.message : fallback;
}

function useFolder(read: () => Promise<Result<string>>, fallback: string): { path: string; error: string | null; loading: boolean } {
  const { value, error, loading } = useCommand(read, []);
  if (loading && value === undefined && error === undefined) {
    return { path: "", error: null, loading: true };
  }
  if (value?.status === "ok") {
    return { path: value.data, error: null, loading: false };
  }
  return { path: "", error: failureText(value?.status === "error" ? value.error : error, fallback), loading: false };
}

async function openFolder(run: () => Promise<Result<null>>): Promise<void> {
  try {
    const answer = await run();
    if (answer.status === "error") console.error("Failed to open the folder:", answer.error);
  } catch (error) {
    console.error("Failed to open the folder:", error);
  }
}

function FolderPath({ path, onOpen }: { path: string; onOpen: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="folder-path-row">
      <code className="folder-path">{path}</code>
      <Button variant="secondary" size="sm" disabled={path === ""} onClick={onOpen}>
        {t("common.open")}
      </Button>
    </div>
  );
}

function Folders() {
  const { t } = useTranslation();
  const appDir = useFolder(() => commands.getAppDirPath(), "Failed to load app directory");
  const logDir = useFolder(() => commands.getLogDirPath(), "Failed to load log directory");
  const pulse = <div className="pulse-placeholder" />;
  const failed = (error: string) => <p className="error-box">{t("errors.loadDirectory", { error })}</p>;
  return (
    <>
      {appDir.error !== null ? (
        failed(appDir.error)
      ) : (
        <SettingRow
          title={t("settings.about.appDataDirectory.title")}
          description={t("settings.about.appDataDirectory.description")}
          descriptionMode="inline"
          layout="stacked"
          grouped
        >
          {appDir.loading ? pulse : <FolderPath path={appDir.path} onOpen={() => void openFolder(() => commands.openAppDataDir())} />}
        </SettingRow>
      )}
      <SettingRow
        title={t("settings.debug.logDirectory.title")}
        description={t("settings.debug.logDirectory.description")}
        descriptionMode="inline"
        layout="stacked"
        grouped
      >
        {logDir.loading ? pulse : logDir.error !== null ? failed(logDir.error) : <FolderPath path={logDir.path} onOpen={() => void openFolder(() => commands.openLogDir())} />}
      </SettingRow>
    </>
  );
}

function settledValue<T>(result: PromiseSettledResult<T>): T | undefined {
  return result.status === "fulfilled" ? result.value : undefined;
}

function Diagnostics({ version }: { version: string }) {
  const { t } = useTranslation();
  const [building, setBuilding] = useState(false);
  const [text, setText] = useState<string | null>(null);
  const [copied, setCopied] = useState<boolean | null>(null);
  // The record is forgotten when the page is left; a late build must not come back.
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const build = async () => {
    setBuilding(true);
    setCopied(null);
    const [permissions, petStatus, retryQueue] = await Promise.allSettled([
      commands.getPermissions(),
      commands.getPetRoamStatus(),
      commands.getRetryQueue(),
    ]);
    if (!live.current) {
      return;
    }
    setText(
      diagnosticsText({
        version,
        platform: platform(),
        osVersion: osVersion(),
        online: typeof navigator.onLine === "boolean" ? navigator.onLine : undefined,
        permissions: settledValue(permissions),
        petStatus: settledValue(petStatus),
        retryQueue: settledValue(retryQueue),
        nowSeconds: Date.now() / 1000,
      }),
    );
    setBuilding(false);
  };

  const copy = async (content: string) => {
    try {
      await navigator.clipboard.writeText(content);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <div className="diagnostics">
      <p className="diagnostics-hint">{t("help.diagnostics.hint")}</p>
      <Button variant="secondary" size="sm" disabled={building} onClick={() => void build()}>
        {t("help.diagnostics.preview")}
      </Button>
      {text !== null ? (
        <>
          <pre className="diagnostics-record">{text}</pre>
          <Button variant="secondary" size="sm" onClick={() => copy(text)}>
            {t("help.diagnostics.copy")}
          </Button>
        </>
      ) : null}
      {copied !== null ? (
        <p className="diagnostics-status" role="status">
          {copied ? t("help.diagnostics.copied") : t("help.diagnostics.failed")}
        </p>
      ) : null}
    </div>
  );
}

/** Feedback, help links, diagnostics, version with the update button, and the folders. */
export function HelpPage() {
  const { t } = useTranslation();
  const version = useCommand(getVersion, []);
  const versionText = typeof version.value === "string" ? version.value : "";
  return (
    <section className="page" data-page="help">
      <SettingsGroup title={t("help.feedback.title")}>
        <FeedbackForm />
      </SettingsGroup>
      <SettingsGroup title={t("help.title")}>
        <SettingRow title={t("help.guide.title")} description={t("help.guide.description")} descriptionMode="inline" grouped>
          <Button variant="primary-soft" size="sm" onClick={() => void open(HELP_URL)}>
            {t("common.open")}
          </Button>
        </SettingRow>
        <SettingRow title={t("help.contact.title")} description={t("help.contact.description")} descriptionMode="inline" grouped>
          <Button variant="primary-soft" size="sm" onClick={() => void open(CONTACT_URL)}>
            {t("common.open")}
          </Button>
        </SettingRow>
      </SettingsGroup>
      <SettingsGroup title={t("help.diagnostics.title")}>
        <Diagnostics version={versionText} />
      </SettingsGroup>
      <SettingsGroup title={t("settings.about.title")}>
        <SettingRow
          title={t("settings.about.version.title")}
          description={t("settings.about.version.description")}
          descriptionMode="inline"
          grouped
        >
          <code className="app-version-text">{versionLabel(versionText)}</code>
          <UpdateButton />
        </SettingRow>
        <Folders />
      </SettingsGroup>
      <SettingsGroup title={t("settings.about.acknowledgments.title")}>
        <SettingRow
          title={t("settings.about.acknowledgments.olvo.title")}
          description={t("settings.about.acknowledgments.olvo.description")}
          descriptionMode="inline"
          grouped
        >
          <Button variant="secondary" size="sm" onClick={() => void open(OLVO_SOURCE_URL)}>
            {t("settings.about.sourceCode.button")}
          </Button>
        </SettingRow>
      </SettingsGroup>
    </section>
  );
}
