import { memo, useEffect, useRef, useState } from "react";
import type { TFunction } from "i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { HistoryEntry } from "../../../shared/ipc/types";
import { track } from "../../../shared/services/usage";
import { Icon, type IconName } from "../../../shared/ui/Icon";
import { toast } from "../../../shared/ui/toasts";
import { FixForm, selectionIn, type FixState } from "./FixForm";
import { hasText, highlightParts, isPartial, NOTE_MAX, PARTIAL_MARK, rawText, RECOVERY_MARK, shownText } from "./history";
import { isNoteError } from "../notes/noteText";
import { codePoints } from "../words/wordList";

const CHECK_MS = 2000;

function RowButton({ icon, label, onClick, disabled, id, onMouseDown }: {
  icon: IconName;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  id?: string;
  onMouseDown?: () => void;
}) {
  return (
    <button type="button" id={id} className="icon-button" title={label} aria-label={label} disabled={disabled} onClick={onClick} onMouseDown={onMouseDown}>
      <Icon name={icon} size={15} />
    </button>
  );
}

// Building a date format costs far more than using one: one per language for every row.
const rowTimeFormats = new Map<string, Intl.DateTimeFormat>();

function rowTime(timestamp: number, language: string): string {
  // The bare language tag, so Thai dates keep the locale's own Buddhist-era calendar.
  const tag = language.startsWith("th") ? "th" : "en";
  try {
    let format = rowTimeFormats.get(tag);
    if (format === undefined) {
      format = new Intl.DateTimeFormat(tag, { year: "numeric", month: "long", day: "numeric", hour: "2-digit", minute: "2-digit" });
      rowTimeFormats.set(tag, format);
    }
    return format.format(new Date(timestamp * 1000));
  } catch {
    return String(timestamp);
  }
}

export interface HistoryRowProps {
  entry: HistoryEntry;
  queued: boolean;
  query: string;
  onDelete: (id: number) => void;
  /** The list's translation and language: a hook of its own in every row costs each row's first draw. */
  t: TFunction;
  language: string;
}

// A live update redraws only the rows whose entry, queue mark or search changed.
export const HistoryRow = memo(function HistoryRow({ entry, queued, query, onDelete, t, language }: HistoryRowProps) {
  const [copied, setCopied] = useState<"text" | "raw" | null>(null);
  const [note, setNote] = useState<"idle" | "saving" | "done">("idle");
  const [fix, setFix] = useState<FixState | null>(null);
  const [fixBusy, setFixBusy] = useState(false);
  const textRef = useRef<HTMLParagraphElement>(null);
  const pressed = useRef<ReturnType<typeof selectionIn>>(undefined);
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const text = shownText(entry);
  const withText = hasText(entry);
  const raw = rawText(entry);
  const paste = useAction(() => commands.pasteHistoryEntry(entry.id));
  const retry = useAction(() => commands.retryHistoryEntryTranscription(entry.id));

  let status: string | null = null;
  if (withText && entry.post_process_prompt === RECOVERY_MARK) status = t("home.history.recoveryDraft");
  else if (withText && entry.post_process_prompt === PARTIAL_MARK) status = t("home.history.partialRecovery");
  else if (!withText) status = queued ? t("settings.history.pending") : t("settings.history.failed");

  const copy = async (which: "text" | "raw", value: string) => {
    try {
      await navigator.clipboard.writeText(value);
    } catch {
      toast.error(t("settings.history.copyError"));
      return;
    }
    if (which === "raw") track({ name: "raw_copy" });
    if (!open.current) return;
    setCopied(which);
    setTimeout(() => open.current && setCopied((now) => (now === which ? null : now)), CHECK_MS);
  };

  const failed = (code?: unknown) => {
    toast.error(isNoteError(code, "full") ? t("notes.errors.full", { max: 100 }) : t("settings.history.keepNoteFailed"));
    if (open.current) setNote("idle");
  };
  const create = useAction((value: string) => commands.notesCreate(value), {
    onSuccess: () => {
      toast.success(t("settings.history.keptNote"));
      setNote("done");
      setTimeout(() => open.current && setNote("idle"), CHECK_MS);
    },
    onError: failed,
  });

  const keepNote = () => {
    const value = text.trim();
    if (codePoints(value) > NOTE_MAX) {
      toast.error(t("settings.history.keepNoteTooLong", { max: NOTE_MAX.toLocaleString(language) }));
      return;
    }
    setNote("saving");
    void create.run(value);
  };

  const openFix = () => {
    const read = selectionIn(textRef.current, text) ?? pressed.current;
    pressed.current = undefined;
    setFix({ wrong: read?.wrong ?? "", correct: "", span: read?.span, error: null });
  };
  const fixButtonId = `fix-${entry.id}`;
  const [refocus, setRefocus] = useState(0);
  const closeFix = () => {
    setFix(null);
    setRefocus((n) => n + 1);
  };
  // After the form went and the button is enabled again, so that it can take the focus.
  useEffect(() => {
    if (refocus > 0 && !fixBusy) document.getElementById(fixButtonId)?.focus();
  }, [refocus, fixBusy, fixButtonId]);
  const reselect = () => {
    if (!fix || fixBusy) return;
    const onUp = () => {
      const read = selectionIn(textRef.current, text);
      if (read && open.current) {
        setFix((old) => (old ? { ...old, wrong: read.wrong, span: read.span, focusCorrect: (old.focusCorrect ?? 0) + 1 } : old));
      }
    };
    window.addEventListener("mouseup", onUp, { once: true });
  };

  return (
    <li className="history-row" data-id={entry.id}>
      <div className="history-row-head">
        <span className="history-row-time">
          {rowTime(entry.timestamp, language)}
          {status ? ` · ${status}` : null}
        </span>
        <span className="history-row-actions">
          {withText ? (
            <RowButton
              id={fixButtonId}
              icon="pencil"
              label={t("settings.history.fix.button")}
              disabled={fixBusy}
              onMouseDown={() => {
                pressed.current = selectionIn(textRef.current, text);
              }}
              onClick={openFix}
            />
          ) : null}
          {withText ? (
            <RowButton icon={copied === "text" ? "check" : "copy"} label={t("settings.history.copy")} onClick={() => copy("text", text)} />
          ) : null}
          {withText ? (
            <RowButton icon={note === "done" ? "check" : "note"} label={t("settings.history.keepNote")} disabled={note !== "idle"} onClick={keepNote} />
          ) : null}
          {raw !== undefined ? (
            <RowButton icon={copied === "raw" ? "check" : "copy-raw"} label={t("settings.history.copyRaw")} onClick={() => copy("raw", raw)} />
          ) : null}
          {withText && !isPartial(entry) ? (
            <RowButton icon="paste" label={t("settings.history.pasteAgain")} onClick={() => void paste.run()} />
          ) : null}
          {queued ? <RowButton icon="reset" label={t("settings.history.retry")} onClick={() => void retry.run()} /> : null}
          <RowButton icon="trash" label={t("settings.history.delete")} onClick={() => onDelete(entry.id)} />
        </span>
      </div>
      <p ref={textRef} className="history-row-text" onMouseDown={fix ? reselect : undefined}>
        {query === "" ? text : highlightParts(text, query, language).map((part, i) => (part.mark ? <mark key={i}>{part.text}</mark> : part.text))}
      </p>
      {fix ? (
        <FixForm
          entry={entry}
          text={text}
          state={fix}
          busy={fixBusy}
          setState={setFix}
          setBusy={setFixBusy}
          onClose={closeFix}
          isOpen={() => open.current}
        />
      ) : null}
    </li>
  );
});
