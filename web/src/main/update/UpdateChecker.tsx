import { useEffect, useRef, useState } from "react";
import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import { useSettings } from "../../shared/hooks";
import { plainEvents } from "../../shared/ipc/events";
import type { TypedEvent } from "../../shared/ipc/events";
import type { UnlistenFn } from "../../shared/services/event";
import { Button } from "../../shared/ui/Button";
import { toast } from "../../shared/ui/toasts";
import { UpdateChecker, type CheckerState } from "./checker";
import { downloading } from "./updateState";

async function listenLogged(event: TypedEvent<null>, handler: () => void): Promise<UnlistenFn | undefined> {
  try {
    return await event.listen(handler);
  } catch (error) {
    console.error(`Failed to listen to ${event.name}:`, error);
    return undefined;
  }
}

// Registration completes later, so release waits for it.
async function release(registration: Promise<UnlistenFn | undefined>): Promise<void> {
  (await registration)?.();
}

function listenAll(pairs: [TypedEvent<null>, () => void][]): () => void {
  const registrations = pairs.map(([event, handler]) => listenLogged(event, handler));
  return () => {
    for (const registration of registrations) {
      void release(registration);
    }
  };
}

function UpdatePrompt({ version, onLater, onNow }: { version: string; onLater: () => void; onNow: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="update-prompt-backdrop">
      <div className="update-prompt" role="dialog" aria-modal="true" aria-labelledby="update-prompt-title">
        <h2 id="update-prompt-title">{t("footer.updatePromptTitle", { version })}</h2>
        <p>{t("footer.updatePromptBody")}</p>
        <div className="update-prompt-buttons">
          <Button variant="secondary" onClick={onLater}>
            {t("footer.updateLater")}
          </Button>
          <Button autoFocus onClick={onNow}>
            {t("footer.updateNow")}
          </Button>
        </div>
      </div>
    </div>
  );
}

function footerLabel(state: CheckerState, enabled: boolean, t: TFunction): string {
  if (!enabled) {
    return t("footer.updateCheckingDisabled");
  }
  if (state.installing) {
    if (downloading(state.progress)) {
      return t("footer.downloading", { progress: String(state.progress).padStart(3, " ") });
    }
    return state.progress >= 100 ? t("footer.installing") : t("footer.preparing");
  }
  if (state.checking) {
    return t("footer.checkingUpdates");
  }
  if (state.upToDate) {
    return t("footer.upToDate");
  }
  return state.available ? t("footer.updateAvailableShort") : t("footer.checkForUpdates");
}

/** The footer's update status, the prompt, and the flow behind both. */
export function UpdateStatus() {
  const { t } = useTranslation();
  const { settings, isLoading, updateChecksLocked, loadUpdateChecksLocked } = useSettings();
  const [state, setState] = useState<CheckerState | null>(null);
  const checker = useRef<UpdateChecker | null>(null);
  if (checker.current === null) {
    checker.current = new UpdateChecker({
      changed: setState,
      failed: (key, detail) => toast.error(t(key), { description: detail }),
    });
  }
  const flow = checker.current;
  const current = state ?? flow.state;

  useEffect(() => {
    void loadUpdateChecksLocked();
  }, [loadUpdateChecksLocked]);
  useEffect(() => () => flow.dispose(), [flow]);

  const ready = !isLoading && settings !== null && updateChecksLocked !== null;
  const enabled = ready && settings?.update_checks_enabled === true && updateChecksLocked === false;

  useEffect(() => {
    if (!ready) {
      return;
    }
    if (!enabled) {
      flow.disable();
      return;
    }
    flow.enable();
    return listenAll([
      [plainEvents.checkForUpdatesPeriodic, () => void flow.check()],
      [plainEvents.checkForUpdates, () => flow.checkForUser()],
      [plainEvents.installUpdate, () => void flow.installNow()],
      [plainEvents.restartIntoUpdate, () => void flow.restart(true)],
    ]);
  }, [ready, enabled, flow]);

  const label = footerLabel(current, enabled, t);
  const disabled = !enabled || current.checking || current.installing;
  const clickable = !disabled && (current.available || !current.upToDate);
  const click = () => {
    if (current.available && !current.installing) {
      void flow.installNow();
    } else if (!current.available && !current.checking && !current.installing) {
      flow.checkForUser();
    }
  };
  return (
    <>
      {clickable ? (
        <button type="button" className="update-status" data-available={current.available} onClick={click}>
          {label}
        </button>
      ) : (
        <span className="update-status" data-available={false}>
          {label}
        </span>
      )}
      {current.installing && downloading(current.progress) ? (
        <progress className="update-progress" max={100} value={current.progress} />
      ) : null}
      {current.promptVersion !== null ? (
        <UpdatePrompt
          version={current.promptVersion}
          onLater={() => flow.closePrompt()}
          onNow={() => {
            flow.closePrompt();
            void flow.installNow();
          }}
        />
      ) : null}
    </>
  );
}
