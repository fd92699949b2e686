import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../../shared/ipc/commands";
import type { DictEntry } from "../../../shared/ipc/types";
import { Button, TextInput } from "../../../shared/ui/Button";
import { Icon } from "../../../shared/ui/Icon";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder, useAccountHolder } from "../../shell/account";
import { DictionaryTransfer } from "./DictionaryTransfer";
import { MAX_ENTRIES, normalizeDictionary, rowProblems, splitHeard, type RowProblem } from "./wordList";
import { pluralForm } from "../../../shared/plural";
import { EditorFooter, newRowId, useEditableRows, useUnsavedMark } from "./editorParts";

const SEARCH_FROM_ROWS = 20;

interface Row {
  id: number;
  term: string;
  heard: string;
  /** The forms as they came from the account or an import, until the heard field is edited. */
  heardValues?: string[];
  hide: boolean;
}

function rowsOf(list: readonly DictEntry[]): Row[] {
  return list.map((entry) => ({
    id: newRowId(),
    term: entry.term,
    heard: (entry.heard ?? []).join(", "),
    heardValues: [...(entry.heard ?? [])],
    hide: false,
  }));
}

const formsOf = (row: Row) => row.heardValues ?? splitHeard(row.heard);

const listOf = (rows: readonly Row[]): DictEntry[] => rows.map((row) => ({ term: row.term, heard: formsOf(row) }));

const changeRow = (row: Row, field: "term" | "heard", value: string): Row =>
  field === "term" ? { ...row, term: value } : { ...row, heard: value, heardValues: undefined };
const matchesRow = (row: Row, needle: string) => `${row.term} ${row.heard}`.toLowerCase().includes(needle.toLowerCase());

const TERM_PROBLEMS: readonly RowProblem[] = ["noTerm", "duplicate", "termTooLong"];

const ROW_FIELDS = [
  { field: "term", placeholder: "settings.dictionary.termPlaceholder" },
  { field: "heard", placeholder: "settings.dictionary.heardPlaceholder" },
] as const;

const DictRow = memo(function DictRow({
  row,
  index,
  problem,
  locked,
  onEdit,
  onRemove,
  focusTerm,
}: {
  row: Row;
  index: number;
  problem: RowProblem | null;
  locked: boolean;
  onEdit: (id: number, field: "term" | "heard", value: string) => void;
  onRemove: (id: number) => void;
  focusTerm: boolean;
}) {
  const { t } = useTranslation();
  const problemId = problem ? `dict-problem-${index}` : undefined;
  const termBad = problem !== null && TERM_PROBLEMS.includes(problem);
  const heardBad = problem === "heardTooMany" || problem === "heardLength";
  return (
    <li className="dict-row" hidden={row.hide}>
      <div className="dict-row-fields">
        {ROW_FIELDS.map(({ field, placeholder }) => (
          <TextInput
            key={field}
            compact
            autoFocus={field === "term" && focusTerm}
            aria-label={t(placeholder)}
            placeholder={t(placeholder)}
            value={row[field]}
            disabled={locked}
            aria-invalid={field === "term" ? termBad : heardBad}
            aria-describedby={problemId}
            onChange={(event) => onEdit(row.id, field, event.target.value)}
          />
        ))}
        <Button size="sm" variant="ghost" disabled={locked} aria-label={t("settings.dictionary.remove")} onClick={() => onRemove(row.id)}>
          <Icon name="x" size={12} />
        </Button>
      </div>
      {problem ? (
        <p id={problemId} className="row-problem">
          {t(`settings.dictionary.rowErrors.${problem}`)}
        </p>
      ) : null}
    </li>
  );
});

/** The account's word list as editable rows; the account changes only when Save is pressed. */
export function DictionaryEditor() {
  const { t, i18n } = useTranslation();
  const status = useAccountHolder();
  const me = status?.me ?? null;
  const identity = me ? (me.email ?? "unlinked") : "signed-out";
  const accountList = me?.dictionary;
  const { rows, setRows, dirty, setDirty, error, setError, search, setSearch, focusId, edit, remove, add, changeSearch } =
    useEditableRows<Row, "term" | "heard">(() => rowsOf(accountList ?? []), changeRow, matchesRow);
  const [saving, setSaving] = useState(false);
  const [saveCount, setSaveCount] = useState(0);
  const seenIdentity = useRef(identity);

  // Refreshes of the account never overwrite rows the user is editing.
  useEffect(() => {
    const changed = seenIdentity.current !== identity;
    seenIdentity.current = identity;
    if (changed) {
      setDirty(false);
      setError("");
    }
    if (!dirty || changed) {
      setSearch("");
      setRows(rowsOf(accountList ?? []));
    }
  }, [accountList, dirty, identity, setDirty, setError, setSearch, setRows]);

  useUnsavedMark("dictionary", dirty);

  const list = useMemo(() => listOf(rows), [rows]);
  const problems = useMemo(() => rowProblems(list.map((entry) => ({ term: entry.term, heard: entry.heard ?? [] }))), [list]);
  const locked = !me || !status?.online || saving;

  const replaceRows = useCallback(
    (list: readonly DictEntry[]) => {
      setSearch("");
      setRows(rowsOf(list));
      setDirty(true);
    },
    [setSearch, setRows, setDirty],
  );

  const save = async () => {
    setError("");
    const bad = problems.filter((problem) => problem !== null).length;
    if (bad > 0) {
      changeSearch("");
      setError(t(`settings.dictionary.fixRows_${pluralForm(i18n.language, bad)}`, { count: bad }));
      return;
    }
    const cleaned = normalizeDictionary(list);
    if (!cleaned.ok) {
      setError(t(`settings.dictionary.errors.${cleaned.code}`));
      return;
    }
    setSaving(true);
    try {
      const answer = await commands.saveDictionary(cleaned.list);
      if (answer.status === "error") {
        setError(answer.error);
        return;
      }
      // The rows are rebuilt from the account's list, so it must be one read after the save.
      await accountHolder.reload();
      setSaveCount((count) => count + 1);
      setDirty(false);
      toast.success(t("settings.dictionary.saved"));
    } catch {
      setError(t("settings.dictionary.errors.saveFailed"));
    } finally {
      setSaving(false);
    }
  };

  const shownSearch = rows.length > SEARCH_FROM_ROWS || search !== "";
  const noMatch = search.trim() !== "" && rows.length > 0 && rows.every((row) => row.hide);

  return (
    <div className="dict-editor">
      <p className="setting-row-description">{t("settings.dictionary.description")}</p>
      {shownSearch ? (
        <TextInput
          type="search"
          aria-label={t("settings.dictionary.search")}
          placeholder={t("settings.dictionary.search")}
          value={search}
          onChange={(event) => changeSearch(event.target.value)}
        />
      ) : null}
      <ul className="dict-rows">
        {rows.map((row, index) => (
          <DictRow
            key={row.id}
            row={row}
            index={index}
            problem={problems[index]}
            locked={locked}
            onEdit={edit}
            onRemove={remove}
            focusTerm={row.id === focusId}
          />
        ))}
      </ul>
      {noMatch ? <p className="editor-note">{t("settings.dictionary.noMatch")}</p> : null}
      <EditorFooter
        addLabel={t("settings.dictionary.add")}
        canAdd={!locked && rows.length < MAX_ENTRIES}
        onAdd={() => add({ id: newRowId(), term: "", heard: "", hide: false })}
        countText={t("settings.dictionary.count", { count: rows.length })}
        dirty={dirty}
        saveLabel={t("settings.dictionary.save")}
        canSave={!locked}
        onSave={() => void save()}
        error={error}
      />
      {!me || !status?.online ? <p className="editor-note">{t("settings.dictionary.offline")}</p> : null}
      <DictionaryTransfer key={`${identity}:${saveCount}`} list={list} locked={locked} onApply={replaceRows} />
    </div>
  );
}
