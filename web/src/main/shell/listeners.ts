import { useTranslation } from "react-i18next";
import { useEvent } from "../../shared/hooks";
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

/** The native events that concern the whole window, kept for the page's life. */
export function useGlobalListeners(switchSection: (target: RouteName) => void): void {
  const { t, i18n } = useTranslation();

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
    copyToClipboard(String(text ?? "")).then(
      () => toast.info(t("ownWindowDictation.copied")),
      () => toast.error(t("ownWindowDictation.copyFailed")),
    );
  });
}
