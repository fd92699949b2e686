import type { TFunction } from "i18next";
import { openUrl } from "../../../shared/services/opener";
import { toast } from "../../../shared/ui/toasts";
import { HELP_URL } from "../../links";
import { hotkeyErrorKey, isSecureInputRefusal } from "./hotkeyText";

async function openSecureInputHelp(): Promise<void> {
  try {
    await openUrl(`${HELP_URL}#secure-input`);
  } catch {
    // The toast stays; the user can read the help page from the Help section too.
  }
}

/** A key change that failed, as the user reads it. */
export function showHotkeyError(t: TFunction, error: unknown): void {
  toast.error(t(hotkeyErrorKey(error)));
}

/** Recording could not start: Secure Input gets its own toast with the way out. */
export function showRecorderError(t: TFunction, error: unknown): void {
  if (isSecureInputRefusal(error)) {
    toast.error(t("secureInput.recorderBlocked"), {
      action: { label: t("secureInput.learnMore"), onClick: () => void openSecureInputHelp() },
    });
    return;
  }
  showHotkeyError(t, error);
}
