import { useEffect, useRef, type Dispatch, type SetStateAction } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../../shared/ipc/commands";
import type { HistoryEntry } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { Icon } from "../../../shared/ui/Icon";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder } from "../../shell/account";
import { saveCorrection, undoCorrection } from "../words/correction";
import { addCorrection, clean, type ListProblem } from "../words/wordList";
import { correctedText, selectedWords, type Span } from "./history";

const LIST_PROBLEMS: Record<ListProblem, string> = {
  tooMany: "settings.dictionary.errors.tooMany",
  termTooLong: "settings.dictionary.errors.termTooLong",
  heardTooMany: "settings.dictionary.errors.heardTooMany",
  heardLength: "settings.dictionary.errors.heardLength",
  badPair: "settings.dictionary.errors.badPair",
  wrongInCorrect: "settings.dictionary.errors.wrongInCorrect",
  fileTooLarge: "settings.dictionary.errors.fileTooLarge",
  format: "settings.dictionary.errors.format",
  empty: "settings.dictionary.errors.empty",
  duplicates: "settings.dictionary.errors.duplicates",
  changed: "settings.dictionary.errors.changed",
  saveFailed: "settings.dictionary.errors.saveFailed",
};

export interface FixState {
  wrong: string;
  correct: string;
  span: Span | undefined;
  error: string | null;
  /** Bumped when a new selection filled the wrong word, to move the focus on. */
  focusCorrect?: number;
}

/** The selected words of a row's text element, clipped to it, with their span in the shown text. */
export function selectionIn(element: HTMLElement | null, text: string): { wrong: string; span: Span } | undefined {
  const selection = window.getSelection();
  if (!element || !selection || selection.rangeCount === 0 || selection.isCollapsed) {
    return undefined;
  }
  const range = selection.getRangeAt(0);
  const whole = document.createRange();
  whole.selectNodeContents(element);
  if (range.compareBoundaryPoints(Range.END_TO_START, whole) >= 0 || range.compareBoundaryPoints(Range.START_TO_END, whole) <= 0) {
    return undefined;
  }
  const offset = (container: Node, at: number) => {
    const before = document.createRange();
    before.setStart(element, 0);
    before.setEnd(container, at);
    return before.toString().length;
  };
  const start = range.compareBoundaryPoints(Range.START_TO_START, whole) < 0 ? 0 : offset(range.startContainer, range.startOffset);
  const end = range.compareBoundaryPoints(Range.END_TO_END, whole) > 0 ? text.length : offset(range.endContainer, range.endOffset);
  return selectedWords(text, start, end);
}

interface FixFormProps {
  entry: HistoryEntry;
  text: string;
  state: FixState;
  busy: boolean;
  setState: Dispatch<SetStateAction<FixState | null>>;
  setBusy: (busy: boolean) => void;
  onClose: () => void;
  isOpen: () => boolean;
}

export function FixForm({ entry, text, state, busy, setState, setBusy, onClose, isOpen }: FixFormProps) {
  const { t } = useTranslation();
  const wrongRef = useRef<HTMLInputElement>(null);
  const correctRef = useRef<HTMLInputElement>(null);
  const saving = useRef(false);
  const firstWrong = useRef(state.wrong);

  useEffect(() => {
    (firstWrong.current.trim() === "" ? wrongRef : correctRef).current?.focus();
  }, []);
  useEffect(() => {
    if (state.focusCorrect) correctRef.current?.focus();
  }, [state.focusCorrect]);

  const update = (change: Partial<FixState>) => setState((old) => (old ? { ...old, ...change } : old));

  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    setBusy(true);
    update({ error: null });
    let refreshAfter = false;
    try {
      await accountHolder.refresh();
      const status = accountHolder.getStatus();
      if (!status?.online) {
        update({ error: t("settings.dictionary.offline") });
        return;
      }
      if (!status.me) {
        update({ error: t("settings.history.fix.signIn") });
        return;
      }
      const previous = status.me.dictionary ?? [];
      const checked = addCorrection(previous, state.wrong, state.correct);
      if (!checked.ok) {
        update({ error: t(LIST_PROBLEMS[checked.code]) });
        return;
      }
      const right = clean(state.correct);
      const corrected = correctedText(text, state.span, state.wrong, right);
      const outcome = await saveCorrection(
        () => commands.saveDictionary(checked.list),
        corrected === undefined ? undefined : () => commands.setHistoryEntryText(entry.id, corrected),
      );
      if (outcome.kind === "dictionary_failed") {
        update({ error: outcome.error ?? t("settings.history.fix.saveError") });
        return;
      }
      refreshAfter = true;
      if (outcome.kind === "history_failed") {
        update({ error: t("settings.history.fix.historyError") });
        return;
      }
      const restore = corrected === undefined ? undefined : () => commands.setHistoryEntryText(entry.id, text);
      toast.success(t("settings.history.fix.saved", { term: right }), {
        action: { label: t("settings.history.fix.undo"), onClick: () => void undoCorrection(previous, checked.list, restore) },
      });
      if (isOpen()) onClose();
    } catch {
      update({ error: t("settings.history.fix.saveError") });
    } finally {
      saving.current = false;
      if (isOpen()) setBusy(false);
      if (refreshAfter) void accountHolder.refresh();
    }
  };

  const blank = state.wrong.trim() === "" || state.correct.trim() === "";
  return (
    <form
      className="fix-form"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape" && !busy) {
          event.preventDefault();
          onClose();
        }
      }}
    >
      <p className="fix-hint">{t("settings.history.fix.hint")}</p>
      <div className="fix-fields">
        <input
          ref={wrongRef}
          className="text-input text-input-compact"
          aria-label={t("settings.history.fix.wrong")}
          placeholder={t("settings.history.fix.wrong")}
          value={state.wrong}
          onChange={(event) => update({ wrong: event.target.value, span: undefined })}
        />
        <Icon name="arrow" size={14} className="fix-arrow" />
        <input
          ref={correctRef}
          className="text-input text-input-compact"
          aria-label={t("settings.history.fix.correct")}
          placeholder={t("settings.history.fix.correct")}
          value={state.correct}
          onChange={(event) => update({ correct: event.target.value })}
        />
        <Button type="submit" size="sm" disabled={busy || blank}>
          {t("settings.history.fix.save")}
        </Button>
        <Button size="sm" variant="ghost" disabled={busy} onClick={onClose}>
          {t("settings.history.fix.cancel")}
        </Button>
      </div>
      {state.error ? (
        <p className="fix-error" role="alert">
          {state.error}
        </p>
      ) : null}
    </form>
  );
}
