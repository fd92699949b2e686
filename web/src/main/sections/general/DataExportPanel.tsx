import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { directInvokes } from "../../../shared/ipc/commands";
import type { DataExportPreview } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { checkedPreview, dropsPreview, exportErrorCode, HISTORY_LIMIT, type ExportErrorCode } from "./dataExport";

type Phase = "idle" | "previewing" | "ready" | "saving" | "saved" | "cancelled" | "error";

interface ExportState {
  phase: Phase;
  includeHistory: boolean;
  preview: DataExportPreview | null;
  error: ExportErrorCode | null;
}

const busy = (phase: Phase) => phase === "previewing" || phase === "saving";

/**
 * The local export in two steps: a preview that counts what would be written, then a save
 * of exactly that content, refused by the back end when the data changed in between.
 */
export function DataExportPanel() {
  const { t } = useTranslation();
  const [state, setState] = useState<ExportState>({ phase: "idle", includeHistory: false, preview: null, error: null });
  // The phase as of the last click, so that a double click starts one step.
  const current = useRef(state);
  const update = (next: ExportState) => {
    current.current = next;
    setState(next);
  };

  const setInclude = (includeHistory: boolean) => {
    const now = current.current;
    if (busy(now.phase) || now.includeHistory === includeHistory) {
      return;
    }
    update({ phase: "idle", includeHistory, preview: null, error: null });
  };

  const preview = async () => {
    const now = current.current;
    if (busy(now.phase)) {
      return;
    }
    const includeHistory = now.includeHistory;
    update({ ...now, phase: "previewing", preview: null, error: null });
    try {
      const answer = checkedPreview(await directInvokes.previewDataExport(includeHistory), includeHistory);
      update(answer ? { ...current.current, phase: "ready", preview: answer } : { ...current.current, phase: "error", error: "read" });
    } catch (error) {
      update({ ...current.current, phase: "error", preview: null, error: exportErrorCode(error, "read") });
    }
  };

  const save = async () => {
    const now = current.current;
    const held = now.preview;
    if (busy(now.phase) || !held) {
      return;
    }
    update({ ...now, phase: "saving", error: null });
    try {
      const answer: unknown = await directInvokes.saveDataExport(held.includeHistory, held.fingerprint);
      if (answer === "saved" || answer === "cancelled") {
        update({ ...current.current, phase: answer });
        return;
      }
      update({ ...current.current, phase: "error", error: "write" });
    } catch (error) {
      const code = exportErrorCode(error, "write");
      update({ ...current.current, phase: "error", error: code, preview: dropsPreview(code) ? null : held });
    }
  };

  const { phase, preview: shown, error } = state;
  const isBusy = busy(phase);
  const counts: [string, string][] = shown
    ? [
        ["settings.dataExport.notes", String(shown.notes)],
        ["settings.dataExport.snippets", String(shown.snippets)],
        ["settings.dataExport.dictionary", String(shown.dictionary)],
        ["settings.dataExport.history", shown.includeHistory ? String(shown.history) : t("settings.dataExport.notIncluded")],
      ]
    : [];
  return (
    <div className="data-export" data-phase={phase}>
      <p>{t("settings.dataExport.privacy")}</p>
      <p>{t("settings.dataExport.cache")}</p>
      <p className="data-export-limits">{t("settings.dataExport.limits")}</p>
      <label className="checkbox">
        <input type="checkbox" checked={state.includeHistory} disabled={isBusy} onChange={(event) => setInclude(event.target.checked)} />
        <span>{t("settings.dataExport.includeHistory", { max: HISTORY_LIMIT })}</span>
      </label>
      <Button variant="secondary" size="sm" disabled={isBusy} onClick={() => void preview()}>
        {phase === "previewing" ? t("settings.dataExport.previewing") : t("settings.dataExport.preview")}
      </Button>
      {shown ? (
        <div className="data-export-preview">
          <p>{t("settings.dataExport.previewHint")}</p>
          <dl aria-label={t("settings.dataExport.counts")}>
            {counts.map(([label, value]) => (
              <div key={label} className="data-export-count">
                <dt>{t(label)}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
          {shown.historyHasMore ? <p>{t("settings.dataExport.historyCapped", { max: shown.historyLimit })}</p> : null}
          <Button variant="primary" size="sm" disabled={isBusy} onClick={() => void save()}>
            {phase === "saving" ? t("settings.dataExport.saving") : t("settings.dataExport.save")}
          </Button>
        </div>
      ) : null}
      {phase === "saved" || phase === "cancelled" ? (
        <p className="data-export-status" role="status">
          {t(phase === "saved" ? "settings.dataExport.saved" : "settings.dataExport.cancelled")}
        </p>
      ) : null}
      {error ? (
        <p className="data-export-error" role="alert">
          {t(`settings.dataExport.errors.${error}`)}
        </p>
      ) : null}
    </div>
  );
}
