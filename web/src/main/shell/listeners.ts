import type { TFunction } from "i18next";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useEvent } from "../../shared/hooks";
import { languageSettled } from "../../shared/i18n";
import { commands } from "../../shared/ipc/commands";
import { events, plainEvents } from "../../shared/ipc/events";
import { platform } from "../../shared/services/os";
import { toast } from "../../shared/ui/toasts";
import { historyRange } from "../sections/home/historyRange";
import { accountHolder } from "./account";
import { insertIntoFocusedField } from "./ownWindow";
import { resolveRoute, type RouteName } from "./sections";

function startOfToday(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

async function copyToClipboard(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}

// Longer than the usual toast: it explains why the history page will stay empty.
const HISTORY_NOTICE_MS = 10_000;
// Once per page load, however often the listeners mount.
let historyNoticeAsked = false;

/** Asks once whether the run can keep history, and tells the user when it cannot. */
async function tellWhenHistoryIsNotKept(t: TFunction): Promise<void> {
  let available: boolean;
  try {
    available = await commands.isHistoryStorageAvailable();
  } catch (error) {
    console.error("Failed to ask whether history can be kept:", error);
    return;
  }
  if (!available) {
    await languageSettled();
    toast.warning(t("errors.historyUnavailableTitle"), {
      description: t("errors.historyUnavailable"),
      durationMs: HISTORY_NOTICE_MS,
    });
  }
}

/** The native events that concern the whole window, kept for the page's life. */
export function useGlobalListeners(switchSection: (target: RouteName) => void): void {
  const { t, i18n } = useTranslation();
  const copyOwnDictation = async (text: string) => {
    try {
      await copyToClipboard(text);
      toast.info(t("ownWindowDictation.copied"));
    } catch {
      toast.error(t("ownWindowDictation.copyFailed"));
    }
  };

  useEffect(() => {
    if (!historyNoticeAsked) {
      historyNoticeAsked = true;
      void tellWhenHistoryIsNotKept(t);
    }
  }, [t]);

  useEvent(plainEvents.navigate, (name) => {
    const target = resolveRoute(name);
    if (target) {
      switchSection(target);
    }
    if (name === "history") {
      historyRange.setWeek(true);
    }
    if (name === "account") {
      void accountHolder.refresh();
    }
  });

  useEvent(events.historyUpdatePayload, (payload) => {
    if (payload.action === "updated" && payload.entry.timestamp * 1000 < startOfToday(new Date())) {
      historyRange.setWeek(true);
    }
  });

  useEvent(plainEvents.recordingError, (error) => {
    if (error.error_type === "microphone_permission_denied") {
      const generic = t("errors.micPermissionDenied.generic");
      const key = `errors.micPermissionDenied.${platform()}`;
      const description = i18n.exists(key) ? t(key) : generic;
      toast.error(t("errors.micPermissionDeniedTitle"), { description });
    } else if (error.error_type === "no_input_device") {
      toast.error(t("errors.noInputDeviceTitle"), { description: t("errors.noInputDevice") });
    } else {
      toast.error(t("errors.recordingFailed", { error: error.detail || "Unknown error" }));
    }
  });

  useEvent(plainEvents.transcriptionError, (text) => {
    toast.error(t("errors.transcriptionFailedTitle"), { description: String(text ?? "") });
  });

  useEvent(plainEvents.ownWindowDictation, (text) => {
    if (insertIntoFocusedField(String(text ?? ""))) {
      return;
    }
    void copyOwnDictation(String(text ?? ""));
  });
}
