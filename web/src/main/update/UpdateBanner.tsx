import { useTranslation } from "react-i18next";
import { plainEvents } from "../../shared/ipc/events";
import { Button } from "../../shared/ui/Button";
import { downloading, useUpdateState } from "./updateState";

/** The found update above the page, with its own "Update now". */
async function askInstall(): Promise<void> {
  try {
    await plainEvents.installUpdate.emit(null);
  } catch (error) {
    console.error("Failed to ask for the update:", error);
  }
}

export function UpdateBanner() {
  const { t } = useTranslation();
  const state = useUpdateState();
  if (state.version === null && !state.installing) {
    return null;
  }
  let line: string;
  if (state.installing) {
    line = downloading(state.progress) ? t("footer.downloading", { progress: state.progress }) : t("footer.installing");
  } else {
    line = state.ready ? t("footer.updateBannerReady") : t("footer.updateBannerBody");
  }
  return (
    <div className="update-banner" role="status">
      <div className="update-banner-text">
        <strong>{state.version !== null ? t("footer.updateBannerTitle", { version: state.version }) : ""}</strong>
        <span>{line}</span>
        {state.installing && downloading(state.progress) ? (
          <span className="update-banner-bar">
            <span style={{ width: `${state.progress}%` }} />
          </span>
        ) : null}
      </div>
      {!state.installing ? (
        <Button
          size="sm"
          onClick={() => void askInstall()}
        >
          {t("footer.updateNow")}
        </Button>
      ) : null}
    </div>
  );
}
