import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { KeyboardDiagnosticReport } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { failureText } from "../general/hotkeyText";
import { diagnosticVerdict } from "./diagnostic";

const DURATION_SECS = 10;

const VERDICTS = {
  blocked: "settings.debug.keyboardDiagnostic.verdictBlocked",
  suspicious: "settings.debug.keyboardDiagnostic.verdictSuspicious",
  noEvents: "settings.debug.keyboardDiagnostic.verdictNoEvents",
  ok: "settings.debug.keyboardDiagnostic.verdictOk",
} as const;

/** Listens to the keyboard for 10 s and says whether key events reach the app; counts only. */
export function KeyboardDiagnostic() {
  const { t } = useTranslation();
  const [report, setReport] = useState<KeyboardDiagnosticReport | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const run = useAction(() => commands.runKeyboardDiagnostic(DURATION_SECS), {
    onSuccess: (answer) => setReport(answer),
    onError: (error) => setFailure(failureText(error)),
  });
  const start = () => {
    setReport(null);
    setFailure(null);
    void run.run();
  };

  const secureLine = report
    ? `${t("settings.debug.keyboardDiagnostic.secureInputLabel")}: ${t(
        report.secure_input_enabled ? "settings.debug.keyboardDiagnostic.enabled" : "settings.debug.keyboardDiagnostic.disabled",
      )}${
        report.secure_input_enabled
          ? ` — ${
              report.culprit_name !== null
                ? t("settings.debug.keyboardDiagnostic.holder", { name: report.culprit_name, pid: report.culprit_pid })
                : t("settings.debug.keyboardDiagnostic.holderUnknown")
            }`
          : ""
      }`
    : "";
  const counts = report
    ? [
        [t("settings.debug.keyboardDiagnostic.keyDown"), report.key_down],
        [t("settings.debug.keyboardDiagnostic.keyUp"), report.key_up],
        [t("settings.debug.keyboardDiagnostic.flagsChanged"), report.flags_changed],
        [t("settings.debug.keyboardDiagnostic.mouse"), report.mouse],
      ]
        .map(([label, value]) => `${label}: ${value}`)
        .join(" · ")
    : "";

  return (
    <div className="keyboard-diagnostic">
      <span className="setting-row-title">{t("settings.debug.keyboardDiagnostic.title")}</span>
      <p className="setting-row-description">{t("settings.debug.keyboardDiagnostic.description")}</p>
      <Button variant="secondary" size="sm" disabled={run.pending} onClick={start}>
        {t("settings.debug.keyboardDiagnostic.run")}
      </Button>
      {run.pending ? <p className="diagnostic-running">{t("settings.debug.keyboardDiagnostic.running")}</p> : null}
      {failure !== null ? <p className="diagnostic-failed">{t("settings.debug.keyboardDiagnostic.failed", { error: failure })}</p> : null}
      {report ? (
        <div className="diagnostic-report">
          <p className="diagnostic-mono">{secureLine}</p>
          <p className="diagnostic-mono">{counts}</p>
          <p className="diagnostic-verdict">{t(VERDICTS[diagnosticVerdict(report)])}</p>
        </div>
      ) : null}
    </div>
  );
}
