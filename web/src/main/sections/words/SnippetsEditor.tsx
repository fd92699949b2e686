import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { Snippet } from "../../../shared/ipc/types";
import { Button, TextInput } from "../../../shared/ui/Button";
import { Icon } from "../../../shared/ui/Icon";
import { toast } from "../../../shared/ui/toasts";
import { SnippetsTransfer } from "./SnippetsTransfer";
import { isBlank, MAX_SNIPPETS, MAX_TEXT, MAX_TRIGGER, snippetProblems, trySentence, type SnippetProblem } from "./snippetRules";
import { codePoints } from "./wordList";
import { pluralForm } from "../../../shared/plural";
import { EditorFooter, newRowId, useEditableRows, useUnsavedMark } from "./editorParts";

const SEARCH_FROM_ROWS = 10;
const NEAR_LEFT = 500;
const SAVE_CODES = ["tooMany", "trigger", "text", "duplicate", "io"];

interface Row extends Snippet {
  id: number;
  hide: boolean;
}

const rowsOf = (list: readonly Snippet[]): Row[] => list.map((item) => ({ id: newRowId(), trigger: item.trigger, text: item.text, hide: false }));
const snippetsOf = (rows: readonly Row[]): Snippet[] => rows.map((row) => ({ trigger: row.trigger, text: row.text }));
const changeRow = (row: Row, field: "trigger" | "text", value: string): Row => ({ ...row, [field]: value });
const matchesRow = (row: Row, needle: string) => `${row.trigger}\n${row.text}`.toLocaleLowerCase().includes(needle.toLocaleLowerCase());

/** Silent problems wait for a save attempt, so a new row does not turn red while it is typed. */
function shownProblem(problem: SnippetProblem | null, row: Row, attempted: boolean): SnippetProblem | null {
  if (!problem) {
    return null;
  }
  const loud =
    problem.code === "duplicate" ||
    attempted ||
    (problem.code === "trigger" && codePoints(row.trigger.trim()) > MAX_TRIGGER) ||
    (problem.code === "text" && codePoints(row.text.trim()) > MAX_TEXT);
  return loud ? problem : null;
}

const SnippetRow = memo(function SnippetRow({
  row,
  index,
  problem,
  of,
  disabled,
  onEdit,
  onRemove,
  onGoTo,
  focus,
}: {
  row: Row;
  index: number;
  problem: SnippetProblem | null;
  /** The earlier row a duplicate repeats. */
  of: Snippet | null;
  disabled: boolean;
  onEdit: (id: number, field: "trigger" | "text", value: string) => void;
  onRemove: (id: number) => void;
  onGoTo: (index: number) => void;
  focus: boolean;
}) {
  const { t } = useTranslation();
  const plain = new Intl.NumberFormat();
  const length = codePoints(row.text.trim());
  const messageId = `snippet-problem-${index}`;
  let message = null;
  if (problem?.code === "text" && length > MAX_TEXT) {
    message = t("settings.snippets.rowTooLong", { n: plain.format(length), max: plain.format(MAX_TEXT) });
  } else if (problem?.code === "duplicate" && of) {
    message = (
      <>
        {t("settings.snippets.duplicateOf", { row: problem.of + 1, trigger: of.trigger.trim() })}{" "}
        <Button size="sm" variant="ghost" onClick={() => onGoTo(problem.of)}>
          {t("settings.snippets.goToRow")}
        </Button>
      </>
    );
  } else if (problem) {
    message = t(`settings.snippets.errors.${problem.code}`);
  }
  const near = !problem && MAX_TEXT - length <= NEAR_LEFT;
  return (
    <li className="snippet-row" hidden={row.hide && !problem}>
      <div className="snippet-row-fields">
        <TextInput
          compact
          id={`snippet-trigger-${index}`}
          autoFocus={focus}
          aria-label={t("settings.snippets.triggerPlaceholder")}
          placeholder={t("settings.snippets.triggerPlaceholder")}
          value={row.trigger}
          disabled={disabled}
          aria-invalid={problem?.code === "trigger" || problem?.code === "duplicate"}
          aria-describedby={message ? messageId : undefined}
          onChange={(event) => onEdit(row.id, "trigger", event.target.value)}
        />
        <textarea
          className="text-input snippet-text"
          rows={2}
          aria-label={t("settings.snippets.textPlaceholder")}
          placeholder={t("settings.snippets.textPlaceholder")}
          value={row.text}
          disabled={disabled}
          aria-invalid={problem?.code === "text"}
          aria-describedby={message ? messageId : undefined}
          onChange={(event) => onEdit(row.id, "text", event.target.value)}
        />
        <Button size="sm" variant="ghost" disabled={disabled} aria-label={t("settings.snippets.remove")} onClick={() => onRemove(row.id)}>
          <Icon name="x" size={12} />
        </Button>
      </div>
      {message ? (
        <p id={messageId} className="row-problem">
          {message}
        </p>
      ) : null}
      {near ? <p className="row-count">{t("settings.snippets.rowCount", { n: plain.format(length), max: plain.format(MAX_TEXT) })}</p> : null}
    </li>
  );
});

function TryField({ rows, dirty }: { rows: readonly Snippet[]; dirty: boolean }) {
  const { t } = useTranslation();
  const [sentence, setSentence] = useState("");
  const verdict = trySentence(rows, sentence);
  let line = null;
  if (verdict?.kind === "match") {
    line = (
      <p className="try-verdict" data-verdict="match">
        {t("settings.snippets.try.match", { trigger: verdict.trigger, text: verdict.text })}
        {dirty ? ` · ${t("settings.snippets.try.unsaved")}` : null}
      </p>
    );
  } else if (verdict) {
    line = (
      <p className="try-verdict" data-verdict={verdict.kind}>
        {verdict.kind === "inside" ? t("settings.snippets.try.inside", { trigger: verdict.trigger }) : t("settings.snippets.try.none")}
      </p>
    );
  }
  return (
    <div className="snippet-try">
      <TextInput
        aria-label={t("settings.snippets.try.label")}
        placeholder={t("settings.snippets.try.placeholder")}
        value={sentence}
        onChange={(event) => setSentence(event.target.value)}
        onKeyDown={(event) => event.key === "Escape" && setSentence("")}
      />
      {line}
    </div>
  );
}

/** The snippets of this Mac as editable rows, saved as a whole list. */
export function SnippetsEditor() {
  const { t, i18n } = useTranslation();
  const { rows, setRows, dirty, setDirty, error, setError, search, setSearch, focusId, edit, remove, add, changeSearch } =
    useEditableRows<Row, "trigger" | "text">(() => [], changeRow, matchesRow);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState(false);
  const [saving, setSaving] = useState(false);
  const [attempted, setAttempted] = useState(false);
  const [loads, setLoads] = useState(0);

  const { run: load } = useAction(() => commands.snippetsList(), {
    onSuccess: (list) => {
      setRows(rowsOf(list));
      setSearch("");
      setLoaded(true);
    },
    onError: (failure) => {
      console.error("Failed to load snippets:", failure);
      setLoadError(true);
    },
  });
  useEffect(() => {
    setLoadError(false);
    void load();
  }, [loads, load]);

  useUnsavedMark("snippets", dirty);

  const snippets = useMemo(() => snippetsOf(rows), [rows]);
  const problems = useMemo(() => snippetProblems(snippets), [snippets]);

  const goTo = useCallback(
    (index: number) => {
      changeSearch("");
      setTimeout(() => document.getElementById(`snippet-trigger-${index}`)?.focus(), 0);
    },
    [changeSearch],
  );

  const replaceRows = useCallback(
    (list: readonly Snippet[]) => {
      setRows(rowsOf(list));
      setSearch("");
      setError("");
      setDirty(true);
    },
    [setRows, setSearch, setError, setDirty],
  );

  const save = async () => {
    setAttempted(true);
    const bad = problems.filter((problem) => problem !== null).length;
    if (bad > 0) {
      changeSearch("");
      setError(t(`settings.snippets.fixRows_${pluralForm(i18n.language, bad)}`, { count: bad }));
      return;
    }
    setSaving(true);
    try {
      const answer = await commands.snippetsSave(snippets.filter((row) => !isBlank(row)));
      if (answer.status === "error") {
        setError(t(`settings.snippets.errors.${SAVE_CODES.includes(answer.error) ? answer.error : "io"}`));
        return;
      }
      setRows(rowsOf(answer.data));
      setSearch("");
      setDirty(false);
      setAttempted(false);
      setError("");
      toast.success(t("settings.snippets.saved"));
    } catch {
      setError(t("settings.snippets.errors.io"));
    } finally {
      setSaving(false);
    }
  };

  const visible = rows.map((row, index) => shownProblem(problems[index], row, attempted));
  const noMatch = search.trim() !== "" && rows.length > 0 && rows.every((row, index) => row.hide && !visible[index]);

  return (
    <div className="snippets-editor">
      <p className="setting-row-description">{t("settings.snippets.description")}</p>
      {loadError ? (
        <div className="editor-error" role="alert">
          {t("settings.snippets.loadError")}{" "}
          <Button size="sm" variant="secondary" onClick={() => setLoads((count) => count + 1)}>
            {t("settings.snippets.retry")}
          </Button>
        </div>
      ) : null}
      {rows.length > SEARCH_FROM_ROWS || search !== "" ? (
        <TextInput
          type="search"
          aria-label={t("settings.snippets.search")}
          placeholder={t("settings.snippets.search")}
          value={search}
          onChange={(event) => changeSearch(event.target.value)}
          onKeyDown={(event) => event.key === "Escape" && changeSearch("")}
        />
      ) : null}
      <ul className="snippet-rows">
        {rows.map((row, index) => {
          const problem = visible[index];
          return (
            <SnippetRow
              key={row.id}
              row={row}
              index={index}
              problem={problem}
              of={problem?.code === "duplicate" ? rows[problem.of] : null}
              disabled={saving}
              onEdit={edit}
              onRemove={remove}
              onGoTo={goTo}
              focus={row.id === focusId}
            />
          );
        })}
      </ul>
      {noMatch ? <p className="editor-note">{t("settings.snippets.noMatch")}</p> : null}
      <EditorFooter
        addLabel={t("settings.snippets.add")}
        canAdd={loaded && rows.length < MAX_SNIPPETS}
        onAdd={() => add({ id: newRowId(), trigger: "", text: "", hide: false })}
        countText={t("settings.snippets.count", { count: rows.length })}
        dirty={dirty}
        saveLabel={t("settings.snippets.save")}
        canSave={!saving}
        onSave={() => void save()}
        error={error}
      />
      {snippets.some((row) => !isBlank(row)) ? <TryField rows={snippets} dirty={dirty} /> : null}
      <SnippetsTransfer rows={snippets} disabled={!loaded || saving} onApply={replaceRows} />
    </div>
  );
}
