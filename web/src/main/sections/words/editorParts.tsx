import { useEffect } from "react";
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
