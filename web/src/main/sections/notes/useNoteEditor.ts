// The notes page's state: the loaded list, the open note and its autosave. Every store call
// runs on one serial chain, so an update never overtakes the create of the same note and a
// delete never races a save of the note it deletes.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands, type Result } from "../../../shared/ipc/commands";
import type { Note } from "../../../shared/ipc/types";
import { toast } from "../../../shared/ui/toasts";
import { isNoteError, limitState, MAX_NOTE, MAX_NOTES, duplicateText } from "./noteText";

const SAVE_DELAY_MS = 400;
const DELETED_TOAST_MS = 10_000;
const NEW_PREFIX = "new:";

interface PendingSave {
  key: string;
  text: string;
}

export interface SaveFlags {
  pending: boolean;
  failed: boolean;
  saved: boolean;
}

const NO_FLAGS: SaveFlags = { pending: false, failed: false, saved: false };

/** The error code of a failed store call: an error answer's code, or nothing for a failed call. */
async function attempt<T>(call: () => Promise<Result<T>>): Promise<{ ok: true; data: T } | { ok: false; code?: unknown }> {
  try {
    const answer = await call();
    return answer.status === "ok" ? { ok: true, data: answer.data } : { ok: false, code: answer.error };
  } catch (error) {
    console.error("A notes call failed:", error);
    return { ok: false };
  }
}

export async function copyText(text: string): Promise<boolean> {
  if (text === "") {
    return false;
  }
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function useNoteEditor() {
  const { t, i18n } = useTranslation();
  const [notes, setNotes] = useState<Note[] | null>(null);
  const [loadError, setLoadError] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [editorText, setEditorText] = useState("");
  const [flags, setFlags] = useState<SaveFlags>(NO_FLAGS);

  const current = useRef<string | null>(null);
  const text = useRef("");
  const pending = useRef<PendingSave | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const ids = useRef(new Map<string, string>());
  const counter = useRef(0);
  const editor = useRef<HTMLTextAreaElement | null>(null);
  const alive = useRef(true);
  const numbers = useRef({ max: new Intl.NumberFormat(i18n.language).format(MAX_NOTE) });
  numbers.current = { max: new Intl.NumberFormat(i18n.language).format(MAX_NOTE) };

  const storeError = useCallback(
    (code: unknown) => {
      if (isNoteError(code, "full")) {
        toast.error(t("notes.errors.full", { max: MAX_NOTES }));
      } else if (isNoteError(code, "too_long")) {
        toast.error(t("notes.errors.too_long"));
      } else {
        toast.error(t("notes.errors.save"));
      }
    },
    [t],
  );

  const load = useCallback(async () => {
    const answer = await attempt(() => commands.notesList());
    if (!alive.current) {
      return;
    }
    if (answer.ok) {
      setNotes(answer.data);
      setLoadError(false);
    } else {
      setLoadError(true);
    }
  }, []);

  const idOf = (key: string): string | undefined => (key.startsWith(NEW_PREFIX) ? ids.current.get(key) : key);

  const setCurrent = (key: string | null) => {
    current.current = key;
    setSelected(key);
  };

  /** `null` records nothing but the end of a pending save. */
  const record = (key: string, ok: boolean | null) => {
    const open = current.current;
    const mine = open !== null && (key === open || idOf(key) === open || (idOf(open) !== undefined && idOf(open) === idOf(key)));
    if (!mine || !alive.current) {
      return;
    }
    const idle = pending.current === null && timer.current === undefined;
    setFlags((old) => ({
      pending: idle ? false : old.pending,
      failed: ok === null ? old.failed : !ok,
      saved: ok === true ? true : old.saved,
    }));
  };

  /** Runs `task` after every store call already queued. */
  const onChain = useCallback((task: () => Promise<void>): Promise<void> => {
    const previous = chain.current;
    const next = (async () => {
      await previous;
      try {
        await task();
      } catch (error) {
        console.error("A notes save failed:", error);
      }
    })();
    chain.current = next;
    return next;
  }, []);

  const store = async ({ key, text: body }: PendingSave) => {
    const id = idOf(key);
    if (id !== undefined) {
      const answer = await attempt(() => commands.notesUpdate(id, body));
      if (!answer.ok) {
        storeError(answer.code);
      }
      record(key, answer.ok);
    } else if (body.trim() === "") {
      // A note never stored is not created blank.
      record(key, null);
      return;
    } else {
      const answer = await attempt(() => commands.notesCreate(body));
      if (!answer.ok) {
        storeError(answer.code);
        record(key, false);
      } else {
        ids.current.set(key, answer.data.id);
        if (current.current === key && alive.current) {
          setCurrent(answer.data.id);
        }
        record(key, true);
      }
    }
    await load();
  };

  const flush = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const save = pending.current;
    pending.current = null;
    if (save) {
      void onChain(() => store(save));
    }
    // store and the refs it reads are stable for the page's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onChain]);

  const type = (value: string) => {
    text.current = value;
    setEditorText(value);
    if (current.current === null) {
      return;
    }
    clearTimeout(timer.current);
    timer.current = undefined;
    if (limitState(value).state === "over") {
      pending.current = null;
      setFlags((old) => ({ ...old, pending: false }));
      return;
    }
    pending.current = { key: current.current, text: value };
    setFlags((old) => ({ ...old, pending: true }));
    timer.current = setTimeout(flush, SAVE_DELAY_MS);
  };

  const focusEditor = () => requestAnimationFrame(() => editor.current?.focus());

  const open = (note: Note | null) => {
    // The open note's stored text may lag its editor text: opening it again would bring back
    // the older text over the user's last keystrokes.
    if (note && note.id === current.current) {
      focusEditor();
      return;
    }
    if (current.current !== null && limitState(text.current).state === "over") {
      toast.error(t("notes.overSwitch", { max: numbers.current.max }));
      editor.current?.focus();
      return;
    }
    setCurrent(note ? note.id : `${NEW_PREFIX}${++counter.current}`);
    text.current = note?.text ?? "";
    setEditorText(text.current);
    setFlags(NO_FLAGS);
    flush();
    focusEditor();
  };

  const setPinned = (note: Note) =>
    onChain(async () => {
      const answer = await attempt(() => commands.notesSetPinned(note.id, !note.pinned));
      if (!answer.ok) {
        storeError(answer.code);
      }
      await load();
    });

  const duplicate = async () => {
    const copy = duplicateText(text.current, t("notes.copySuffix"));
    if (limitState(copy).state === "over") {
      toast.error(t("notes.duplicateTooLong", { max: numbers.current.max }));
      return;
    }
    flush();
    let made: Note | null = null;
    await onChain(async () => {
      const answer = await attempt(() => commands.notesCreate(copy));
      if (!answer.ok) {
        storeError(answer.code);
        return;
      }
      made = answer.data;
      await load();
    });
    if (made && alive.current) {
      toast.success(t("notes.duplicated"));
      open(made);
    }
  };

  const restore = async (kept: { text: string; pinned: boolean }) => {
    let made: Note | null = null;
    await onChain(async () => {
      const answer = await attempt(() => commands.notesCreate(kept.text));
      if (!answer.ok) {
        const copied = await copyText(kept.text);
        toast.error(t(copied ? "notes.undoCopied" : "notes.undoFailed"));
        return;
      }
      made = answer.data;
      if (kept.pinned) {
        const pinned = await attempt(() => commands.notesSetPinned(answer.data.id, true));
        if (pinned.ok) {
          made = pinned.data;
        }
      }
      await load();
    });
    if (made && alive.current) {
      toast.success(t("notes.restored"));
      open(made);
    }
  };

  const remove = async (note: Note) => {
    const body = text.current.trim() !== "" ? text.current : note.text;
    const kept = body.trim() !== "" ? { text: body, pinned: note.pinned } : null;
    // The last keystrokes go with the note; Undo brings them back.
    clearTimeout(timer.current);
    timer.current = undefined;
    pending.current = null;
    let deleted = false;
    await onChain(async () => {
      const answer = await attempt(() => commands.notesDelete(note.id));
      if (!answer.ok) {
        storeError(answer.code);
      }
      deleted = answer.ok;
      if (alive.current) {
        setCurrent(null);
        text.current = "";
        setEditorText("");
        setFlags(NO_FLAGS);
      }
      await load();
    });
    if (deleted && kept) {
      toast.success(t("notes.deleted"), {
        durationMs: DELETED_TOAST_MS,
        action: { label: t("notes.undo"), onClick: () => void restore(kept) },
      });
    }
  };

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      // Closing the page stores the last edit; the chain finishes in the background.
      flush();
      alive.current = false;
    };
  }, [load, flush]);

  return {
    notes,
    loadError,
    selected,
    editorText,
    flags,
    editor,
    load,
    type,
    flush,
    open,
    setPinned,
    duplicate,
    remove,
  };
}
