import { useCallback, useEffect, useState } from "react";
import { Button } from "../../../shared/ui/Button";
import { unsavedGuard, type EditorName } from "../../shell/unsaved";

/** Tells the shell's unsaved guard about the editor's edits, and withdraws when it closes. */
export function useUnsavedMark(name: EditorName, dirty: boolean): void {
  useEffect(() => {
    unsavedGuard.mark(name, dirty);
  }, [name, dirty]);
  useEffect(() => () => unsavedGuard.mark(name, false), [name]);
}

/** An editor's error line: the service's or the catalogue's text, read out when it appears. */
export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p className="editor-error" role="alert">
      {text}
    </p>
  ) : null;
}

/** Add, the row count and, while there are unsaved edits, Save; then the error line. */
export function EditorFooter({
  addLabel,
  canAdd,
  onAdd,
  countText,
  dirty,
  saveLabel,
  canSave,
  onSave,
  error,
}: {
  addLabel: string;
  canAdd: boolean;
  onAdd: () => void;
  countText: string;
  dirty: boolean;
  saveLabel: string;
  canSave: boolean;
  onSave: () => void;
  error: string;
}) {
  return (
    <>
      <div className="editor-actions">
        <Button size="sm" variant="secondary" disabled={!canAdd} onClick={onAdd}>
          {addLabel}
        </Button>
        <span className="editor-count">{countText}</span>
        {dirty ? (
          <Button size="sm" disabled={!canSave} onClick={onSave}>
            {saveLabel}
          </Button>
        ) : null}
      </div>
      <ErrorLine text={error} />
    </>
  );
}

let nextRowId = 1;
/** React's key for a new row: rows move when one is removed. */
export const newRowId = (): number => nextRowId++;

export interface EditableRow {
  id: number;
  /** Filtered out by the search. */
  hide: boolean;
}

/**
 * The rows an editor holds until Save: editing, removing and adding rows, the search that
 * hides the rows it does not match, and the unsaved mark and error line those edits touch.
 * `change` and `matches` must be stable (module-level) functions.
 */
export function useEditableRows<R extends EditableRow, F extends string>(
  initial: () => R[],
  change: (row: R, field: F, value: string) => R,
  matches: (row: R, needle: string) => boolean,
) {
  const [rows, setRows] = useState<R[]>(initial);
  const [dirty, setDirty] = useState(false);
  const [error, setError] = useState("");
  const [search, setSearch] = useState("");
  const [focusId, setFocusId] = useState<number | null>(null);

  const edit = useCallback(
    (id: number, field: F, value: string) => {
      setRows((old) => old.map((row) => (row.id === id ? change(row, field, value) : row)));
      setDirty(true);
      setError("");
    },
    [change],
  );

  const remove = useCallback((id: number) => {
    setRows((old) => old.filter((row) => row.id !== id));
    setDirty(true);
    setError("");
  }, []);

  /** Appends `row` and puts the cursor in it. */
  const add = (row: R) => {
    setRows((old) => [...old, row]);
    setFocusId(row.id);
    setDirty(true);
  };

  const changeSearch = useCallback(
    (text: string) => {
      setSearch(text);
      const needle = text.trim();
      setRows((old) => old.map((row) => ({ ...row, hide: needle !== "" && !matches(row, needle) })));
    },
    [matches],
  );

  return { rows, setRows, dirty, setDirty, error, setError, search, setSearch, focusId, edit, remove, add, changeSearch };
}
