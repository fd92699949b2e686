import { memo, useDeferredValue, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Note } from "../../../shared/ipc/types";
import { notesSort, NOTES_SORTS, storeNotesSort, type NotesSort } from "../../../shared/storage";
import { Button, TextInput } from "../../../shared/ui/Button";
import { ConfirmButton } from "../../../shared/ui/ConfirmButton";
import { Dropdown } from "../../../shared/ui/Dropdown";
import { Icon } from "../../../shared/ui/Icon";
import { toast } from "../../../shared/ui/toasts";
import {
  copyAllText,
  limitState,
  lowered,
  MAX_NOTE,
  MAX_NOTES,
  notePreview,
  noteTitle,
  excerptOf,
  searchable,
  sortNotes,
  timeLabel,
  wordCount,
  type Excerpt,
  type Searchable,
} from "./noteText";
import { copyText, useNoteEditor, type SaveFlags } from "./useNoteEditor";

interface Listed {
  note: Note;
  title: string | null;
  preview: string;
  low: string;
  search: Searchable;
}

const NoteItem = memo(function NoteItem({
  item,
  excerpt,
  current,
  now,
  onOpen,
}: {
  item: Listed;
  excerpt: Excerpt | null;
  current: boolean;
  now: number;
  onOpen: (note: Note) => void;
}) {
  const { t, i18n } = useTranslation();
  const time = timeLabel(item.note.updated_at, now, i18n.language);
  let detail = null;
  if (excerpt) {
    detail = (
      <>
        {excerpt.before}
        <mark>{excerpt.hit}</mark>
        {excerpt.after}
      </>
    );
  } else if (item.preview !== "") {
    detail = item.preview;
  }
  return (
    <li>
      <button type="button" className="note-item" aria-current={current ? "true" : undefined} onClick={() => onOpen(item.note)}>
        <span className="note-item-title">
          {item.note.pinned ? (
            <span className="note-pin" role="img" aria-label={t("notes.pinned")}>
              <Icon name="pin" size={12} />
            </span>
          ) : null}
          {item.title ?? t("notes.untitled")}
        </span>
        <span className="note-item-detail">
          {time}
          {detail ? " · " : null}
          {detail}
        </span>
      </button>
    </li>
  );
});

function statusKey(flags: SaveFlags, stored: boolean): string | null {
  if (flags.pending) {
    return "notes.save.saving";
  }
  if (flags.failed) {
    return "notes.save.failed";
  }
  return flags.saved || stored ? "notes.save.saved" : null;
}

export function NotesPage() {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const notesState = useNoteEditor();
  const { notes, loadError, selected, editorText, flags, editor } = notesState;
  const [search, setSearch] = useState("");
  const [order, setOrder] = useState<NotesSort>(() => notesSort());
  const query = useDeferredValue(lowered(search.trim(), language));
  // Labels are reckoned from the time of the last load, so an unchanged item need not redraw;
  // the load is the dependency on purpose, although the value does not read it.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const now = useMemo(() => Date.now(), [notes]);
  const number = new Intl.NumberFormat(language);

  // Lower-cased once per load, not once per keystroke.
  const listed = useMemo<Listed[]>(
    () =>
      sortNotes(notes ?? [], order, language).map((note) => ({
        note,
        title: noteTitle(note.text),
        preview: notePreview(note.text),
        low: lowered(note.text, language),
        search: searchable(note.text, language),
      })),
    [notes, order, language],
  );
  // Excerpts are made here, once per query, so that typing redraws only the items it changes.
  const shown = useMemo(
    () =>
      (query === "" ? listed : listed.filter((item) => item.low.includes(query))).map((item) => ({
        ...item,
        excerpt: excerptOf(item.search, query),
      })),
    [listed, query],
  );
  const open = notes?.find((note) => note.id === selected) ?? null;
  const count = notes?.length ?? 0;
  const full = count >= MAX_NOTES;
  const limit = limitState(editorText);

  const chooseOrder = (value: string) => {
    const next = value as NotesSort;
    setOrder(next);
    storeNotesSort(next);
  };

  const copyAll = async () => {
    const texts = shown.map((item) => (item.note.id === selected ? editorText : item.note.text));
    const done = await copyText(copyAllText(texts));
    if (done) {
      toast.success(t("notes.copiedAll", { n: shown.length }));
    } else {
      toast.error(t("notes.copyFailed"));
    }
  };

  const copyOne = async () => {
    if (await copyText(editorText)) {
      toast.success(t("notes.copied"));
    } else {
      toast.error(t("notes.copyFailed"));
    }
  };

  let limitLine = null;
  if (limit.state === "over") {
    limitLine = (
      <p id="notes-limit" className="notes-limit" data-state="over" role="alert">
        {t("notes.over", { extra: number.format(limit.count - MAX_NOTE), max: number.format(MAX_NOTE) })}
      </p>
    );
  } else if (limit.state === "near") {
    limitLine = (
      <p id="notes-limit" className="notes-limit" data-state="near">
        {t("notes.near", { count: number.format(limit.count), max: number.format(MAX_NOTE) })}
      </p>
    );
  } else if (editorText.trim() !== "") {
    limitLine = (
      <p id="notes-limit" className="notes-limit">
        {t("notes.stats", { words: number.format(wordCount(editorText, language)), chars: number.format(limit.count) })}
      </p>
    );
  }
  const status = limit.state === "over" ? null : statusKey(flags, open !== null);

  return (
    <section className="page notes-page" data-page="notes">
      <header className="notes-header">
        <div>
          <h1 className="page-title">{t("notes.title")}</h1>
          <p className="notes-subtitle">{t("notes.subtitle")}</p>
        </div>
        <span className="notes-count">{t("notes.count", { n: count, max: MAX_NOTES })}</span>
        <Button size="sm" disabled={notes === null || full} onClick={() => notesState.open(null)}>
          {t("notes.new")}
        </Button>
      </header>
      {full ? <p className="notes-hint">{t("notes.fullHint", { max: MAX_NOTES })}</p> : null}
      <div className="notes-columns">
        <div className="notes-list-column">
          <TextInput
            type="search"
            aria-label={t("notes.search")}
            placeholder={t("notes.search")}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          {count > 1 ? (
            <Dropdown
              label={t("notes.sort.label")}
              options={NOTES_SORTS.map((value) => ({ value, label: t(`notes.sort.${value}`) }))}
              selectedValue={order}
              onSelect={chooseOrder}
            />
          ) : null}
          {loadError ? (
            <div className="notes-load-error" role="alert">
              <p>{t("notes.loadError")}</p>
              <Button size="sm" variant="secondary" onClick={() => void notesState.load()}>
                {t("notes.retry")}
              </Button>
            </div>
          ) : null}
          {notes !== null && count === 0 ? <p className="notes-empty">{t("notes.empty")}</p> : null}
          {count > 0 && shown.length === 0 ? <p className="notes-empty">{t("notes.noMatch")}</p> : null}
          <ul className="notes-list" aria-label={t("notes.listLabel")}>
            {shown.map((item) => (
              <NoteItem
                key={item.note.id}
                item={item}
                excerpt={item.excerpt}
                current={item.note.id === selected}
                now={now}
                onOpen={notesState.open}
              />
            ))}
          </ul>
          {shown.length > 1 ? (
            <Button size="sm" variant="ghost" onClick={() => void copyAll()}>
              {t(search.trim() !== "" ? "notes.copyFound" : "notes.copyAll", { n: shown.length })}
            </Button>
          ) : null}
        </div>
        <div className="notes-editor-column">
          {selected === null ? (
            <p className="notes-pick">{t("notes.pick")}</p>
          ) : (
            <>
              <textarea
                ref={editor}
                className="notes-editor"
                aria-label={t("notes.editorLabel")}
                placeholder={t("notes.placeholder")}
                value={editorText}
                aria-invalid={limit.state === "over"}
                aria-describedby={limitLine ? "notes-limit" : undefined}
                onChange={(event) => notesState.type(event.target.value)}
                onBlur={notesState.flush}
              />
              {limitLine}
              <p className="notes-times">
                {open
                  ? t("notes.times", { created: timeLabel(open.created_at, now, language), updated: timeLabel(open.updated_at, now, language) })
                  : t("notes.unsaved")}
                {status ? " · " : null}
                {status ? (
                  <span className="notes-status" data-status={status}>
                    {t(status)}
                  </span>
                ) : null}
              </p>
              {open || editorText.trim() !== "" ? (
                <div className="notes-actions">
                  <Button size="sm" variant="secondary" disabled={editorText.trim() === ""} onClick={() => void copyOne()}>
                    {t("notes.copy")}
                  </Button>
                  {open ? (
                    <>
                      <Button size="sm" variant="secondary" onClick={() => void notesState.setPinned(open)}>
                        {t(open.pinned ? "notes.unpin" : "notes.pin")}
                      </Button>
                      <Button
                        size="sm"
                        variant="secondary"
                        disabled={full || editorText.trim() === ""}
                        title={full ? t("notes.fullHint", { max: MAX_NOTES }) : undefined}
                        onClick={() => void notesState.duplicate()}
                      >
                        {t("notes.duplicate")}
                      </Button>
                      <ConfirmButton label={t("notes.delete")} question={t("notes.deleteConfirm")} action={() => void notesState.remove(open)} />
                    </>
                  ) : null}
                </div>
              ) : null}
            </>
          )}
          <p className="notes-hint">{t("notes.dictateHint")}</p>
        </div>
      </div>
      <p className="notes-privacy">{t("notes.privacy")}</p>
    </section>
  );
}
