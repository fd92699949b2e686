import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Snippet } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { exportSnippets, mergeSnippets, readSnippetImport, type SnippetFormat } from "./snippetRules";
import { pluralForm } from "../../../shared/plural";
import { ErrorLine } from "./editorParts";
import { Dropdown } from "../../../shared/ui/Dropdown";

interface Preview {
  rows: Snippet[];
  added: number;
  same: number;
  kept: string[];
  /** The editor's rows at the check: adding needs them unchanged. */
  snapshot: readonly Snippet[];
}

const sameRows = (a: readonly Snippet[], b: readonly Snippet[]) =>
  a.length === b.length && a.every((row, index) => row.trigger === b[index].trigger && row.text === b[index].text);

/** Export and import of snippets; nothing is stored until the editor saves. */
export function SnippetsTransfer({
  rows,
  disabled,
  onApply,
}: {
  rows: readonly Snippet[];
  disabled: boolean;
  onApply: (rows: readonly Snippet[]) => void;
}) {
  const { t, i18n } = useTranslation();
  const [format, setFormat] = useState<SnippetFormat>("json");
  const [text, setText] = useState("");
  const [exported, setExported] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [preview, setPreview] = useState<Preview | null>(null);
  const [undo, setUndo] = useState<{ before: readonly Snippet[]; applied: readonly Snippet[] } | null>(null);

  const check = () => {
    const read = readSnippetImport(text, format);
    if (!read.ok) {
      if (read.code === "row") {
        const problem = t(`settings.snippets.errors.${read.problem}`);
        setError(t("settings.snippets.transfer.errors.row", { row: read.row, problem }));
      } else {
        setError(t(`settings.snippets.transfer.errors.${read.code}`));
      }
      return;
    }
    const merged = mergeSnippets(rows, read.rows);
    if (!merged.ok) {
      setError(t("settings.snippets.transfer.errors.tooMany", { total: merged.total }));
      return;
    }
    setError("");
    setPreview({ ...merged, snapshot: rows });
  };

  const apply = () => {
    if (!preview) {
      return;
    }
    if (!sameRows(rows, preview.snapshot)) {
      setPreview(null);
      setError(t("settings.snippets.transfer.errors.changed"));
      return;
    }
    setUndo({ before: rows, applied: preview.rows });
    onApply(preview.rows);
    setPreview(null);
    setText("");
  };

  const revert = () => {
    if (!undo) {
      return;
    }
    if (!sameRows(rows, undo.applied)) {
      setError(t("settings.snippets.transfer.errors.changed"));
      return;
    }
    onApply(undo.before);
    setUndo(null);
    setError("");
  };

  return (
    <details className="transfer">
      <summary>{t("settings.snippets.transfer.title")}</summary>
      <p className="editor-note">{t("settings.snippets.transfer.local")}</p>
      <div className="editor-actions">
        <div className="transfer-format">
          <span>{t("settings.snippets.transfer.format")}</span>
          <Dropdown
            label={t("settings.snippets.transfer.format")}
            options={[
              { value: "json", label: t("settings.snippets.transfer.json") },
              { value: "csv", label: t("settings.snippets.transfer.csv") },
            ]}
            selectedValue={format}
            disabled={disabled}
            onSelect={(chosen) => {
              setFormat(chosen as SnippetFormat);
              setPreview(null);
            }}
          />
        </div>
        <Button size="sm" variant="secondary" disabled={disabled} onClick={() => setExported(exportSnippets(rows, format))}>
          {t("settings.snippets.transfer.export")}
        </Button>
      </div>
      {exported !== null ? (
        <>
          <p className="editor-note">{t("settings.snippets.transfer.copyHint")}</p>
          <textarea className="transfer-text transfer-export" rows={5} readOnly value={exported} onFocus={(event) => event.currentTarget.select()} />
        </>
      ) : null}
      <p className="editor-note">{t("settings.snippets.transfer.csvHint")}</p>
      <textarea
        className="transfer-text"
        rows={4}
        aria-label={t("settings.snippets.transfer.import")}
        placeholder={t("settings.snippets.transfer.placeholder")}
        value={text}
        disabled={disabled}
        onChange={(event) => {
          setText(event.target.value);
          setPreview(null);
          setError("");
        }}
      />
      <div className="editor-actions">
        <Button size="sm" variant="secondary" disabled={disabled || text.trim() === ""} onClick={check}>
          {t("settings.snippets.transfer.preview")}
        </Button>
        {preview ? (
          <Button size="sm" disabled={disabled || preview.added === 0} onClick={apply}>
            {t(`settings.snippets.transfer.apply_${pluralForm(i18n.language, preview.added)}`, { count: preview.added })}
          </Button>
        ) : null}
        {undo ? (
          <Button size="sm" variant="ghost" disabled={disabled} onClick={revert}>
            {t("settings.snippets.transfer.undo")}
          </Button>
        ) : null}
      </div>
      {preview ? (
        <div className="transfer-preview">
          <p>{t("settings.snippets.transfer.summary", { added: preview.added, same: preview.same, total: preview.rows.length })}</p>
          {preview.kept.length > 0 ? (
            <div className="transfer-kept">
              <p>{t(`settings.snippets.transfer.kept_${pluralForm(i18n.language, preview.kept.length)}`, { count: preview.kept.length })}</p>
              <ul>
                {preview.kept.map((trigger, index) => (
                  <li key={index}>{trigger}</li>
                ))}
              </ul>
            </div>
          ) : null}
        </div>
      ) : null}
      <ErrorLine text={error} />
    </details>
  );
}
