import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DictEntry } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { backupText, mergeDictionary, readDictionaryImport, type DictionaryFormat } from "./dictionaryTransfer";
import { normalizeDictionary, sameDictionary, type ListProblem } from "./wordList";
import { ErrorLine } from "./editorParts";
import { Dropdown } from "../../../shared/ui/Dropdown";

interface Preview {
  list: DictEntry[];
  added: number;
  matched: number;
  /** The editor's list when the preview was made: a merge needs it unchanged. */
  snapshot: DictEntry[];
}

const selectAll = (event: { currentTarget: HTMLTextAreaElement }) => event.currentTarget.select();

/**
 * Backup and import of the word list. Merging and undo only change the editor; the account
 * changes when the user saves. Created afresh per account and after every save.
 */
export function DictionaryTransfer({
  list,
  locked,
  onApply,
}: {
  list: DictEntry[];
  locked: boolean;
  onApply: (list: readonly DictEntry[]) => void;
}) {
  const { t } = useTranslation();
  const [format, setFormat] = useState<DictionaryFormat>("json");
  const [text, setText] = useState("");
  const [backup, setBackup] = useState<string | null>(null);
  const [problem, setProblem] = useState<ListProblem | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [undo, setUndo] = useState<{ before: DictEntry[]; applied: DictEntry[] } | null>(null);
  const backupArea = useRef<HTMLTextAreaElement>(null);

  const showBackup = () => {
    const cleaned = normalizeDictionary(list);
    if (!cleaned.ok) {
      setProblem(cleaned.code);
      return;
    }
    setProblem(null);
    setBackup(backupText(cleaned.list));
  };

  const check = () => {
    const read = readDictionaryImport(text, format);
    if (!read.ok) {
      setProblem(read.code);
      return;
    }
    const merged = mergeDictionary(list, read.list);
    if (!merged.ok) {
      setProblem(merged.code);
      return;
    }
    setProblem(null);
    setPreview({ list: merged.list, added: merged.added, matched: merged.matched, snapshot: list });
  };

  const apply = () => {
    if (!preview) {
      return;
    }
    if (!sameDictionary(list, preview.snapshot)) {
      setPreview(null);
      setProblem("changed");
      return;
    }
    setUndo({ before: list, applied: preview.list });
    onApply(preview.list);
    setPreview(null);
    setText("");
    setProblem(null);
  };

  const revert = () => {
    if (!undo) {
      return;
    }
    if (!sameDictionary(list, undo.applied)) {
      setProblem("changed");
      return;
    }
    onApply(undo.before);
    setUndo(null);
    setProblem(null);
  };

  return (
    <details className="transfer">
      <summary>{t("settings.dictionary.transfer.title")}</summary>
      <p className="editor-note">{t("settings.dictionary.transfer.local")}</p>
      <div className="editor-actions">
        <Button size="sm" variant="secondary" onClick={showBackup}>
          {t("settings.dictionary.transfer.export")}
        </Button>
        {backup !== null ? (
          <Button
            size="sm"
            variant="ghost"
            onClick={() => {
              backupArea.current?.focus();
              backupArea.current?.select();
            }}
          >
            {t("settings.dictionary.transfer.select")}
          </Button>
        ) : null}
      </div>
      {backup !== null ? (
        <>
          <p className="editor-note">{t("settings.dictionary.transfer.copyHint")}</p>
          <textarea ref={backupArea} className="transfer-text" rows={5} readOnly value={backup} onFocus={selectAll} />
        </>
      ) : null}
      <div className="transfer-format">
        <span>{t("settings.dictionary.transfer.format")}</span>
        <Dropdown
          label={t("settings.dictionary.transfer.format")}
          options={[
            { value: "json", label: t("settings.dictionary.transfer.json") },
            { value: "csv", label: t("settings.dictionary.transfer.csv") },
          ]}
          selectedValue={format}
          disabled={locked}
          onSelect={(chosen) => {
            setFormat(chosen as DictionaryFormat);
            setPreview(null);
          }}
        />
      </div>
      <p className="editor-note">{t("settings.dictionary.transfer.csvHint")}</p>
      <textarea
        className="transfer-text"
        rows={4}
        aria-label={t("settings.dictionary.transfer.import")}
        placeholder={t("settings.dictionary.transfer.placeholder")}
        value={text}
        disabled={locked}
        onChange={(event) => {
          setText(event.target.value);
          setPreview(null);
          setProblem(null);
        }}
      />
      <div className="editor-actions">
        <Button size="sm" variant="secondary" disabled={locked || text.trim() === ""} onClick={check}>
          {t("settings.dictionary.transfer.preview")}
        </Button>
        {preview ? (
          <Button size="sm" disabled={locked} onClick={apply}>
            {t("settings.dictionary.transfer.apply")}
          </Button>
        ) : null}
        {undo ? (
          <Button size="sm" variant="ghost" disabled={locked} onClick={revert}>
            {t("settings.dictionary.transfer.undo")}
          </Button>
        ) : null}
      </div>
      {preview ? (
        <div className="transfer-preview">
          <p>{t("settings.dictionary.transfer.summary", { added: preview.added, matched: preview.matched, total: preview.list.length })}</p>
          <ul className="transfer-list">
            {preview.list.map((entry) => (
              <li key={entry.term}>{entry.heard?.length ? `${entry.term} → ${entry.heard.join(", ")}` : entry.term}</li>
            ))}
          </ul>
        </div>
      ) : null}
      <ErrorLine text={problem ? t(`settings.dictionary.errors.${problem}`) : ""} />
    </details>
  );
}
