import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useCommand, useDictationKey, useEvent } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { events } from "../../../shared/ipc/events";
import type { HistoryEntry, HistoryUpdatePayload, QueueItem } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { toast } from "../../../shared/ui/toasts";
import { copyAllText, hasText, inRange, PAGE_SIZE, todayStart } from "./history";
import { historyRange, useHistoryWeek } from "./historyRange";
import { HistoryRow } from "./HistoryRow";

export const HISTORY_ELEMENT_ID = "dictation-history";
const SEARCH_DELAY_MS = 150;

function applyChange(rows: HistoryEntry[], change: HistoryUpdatePayload): HistoryEntry[] {
  switch (change.action) {
    case "added":
      return [change.entry, ...rows.filter((row) => row.id !== change.entry.id)];
    case "updated":
      return rows.map((row) => (row.id === change.entry.id ? change.entry : row));
    case "deleted":
      return rows.filter((row) => row.id !== change.id);
    default:
      return rows;
  }
}

/** The loaded page of rows and the paging guard. */
function useHistoryPages() {
  const [rows, setRows] = useState<HistoryEntry[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const paging = useRef(false);

  const first = useAction(() => commands.getHistoryEntries(null, PAGE_SIZE), {
    onSuccess: (page) => {
      setRows(page.entries);
      setHasMore(page.has_more);
      setLoading(false);
    },
    onError: (error) => {
      console.error("Failed to load history:", error);
      setLoading(false);
    },
  });
  const next = useAction((cursor: number) => commands.getHistoryEntries(cursor, PAGE_SIZE), {
    onSuccess: (page, cursor) => {
      const older = page.entries.filter((entry) => entry.id < cursor);
      if (older.length > 0) setRows((old) => [...old, ...older]);
      setHasMore(page.has_more);
    },
    onError: (error) => console.error("Failed to load more history:", error),
  });
  const loadFirst = first.run;
  const loadMore = next.run;
  const loadNext = useCallback(
    async (cursor: number) => {
      if (paging.current) return;
      paging.current = true;
      await loadMore(cursor);
      paging.current = false;
    },
    [loadMore],
  );

  useEffect(() => {
    void loadFirst();
  }, [loadFirst]);

  return { rows, setRows, hasMore, loading, loadFirst, loadNext };
}

/**
 * Search results for the trimmed text. An answer is dropped when the text or the loaded rows
 * changed after its search started: a newer search follows 150 ms after either change.
 */
function useSearch(query: string, rows: readonly HistoryEntry[]) {
  const [results, setResults] = useState<HistoryEntry[] | undefined>(undefined);
  const current = useRef({ query, rows });
  current.current = { query, rows };
  const { run: search } = useAction((asked: string, _seen: readonly HistoryEntry[]) => commands.searchHistoryEntries(asked), {
    onSuccess: (found, asked, seen) => {
      if (asked === current.current.query && seen === current.current.rows) setResults(found);
    },
    onError: (error) => console.error("History search failed:", error),
  });
  useEffect(() => {
    if (query === "") {
      setResults(undefined);
      return undefined;
    }
    const timer = setTimeout(() => void search(query, rows), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, rows, search]);
  return { results, setResults };
}

/** The retry queue: read once, then followed by its event; a read answered after an event is older than it. */
function useRetryQueue(): QueueItem[] {
  const read = useCommand(() => commands.getRetryQueue(), []);
  const [pushed, setPushed] = useState<QueueItem[] | undefined>(undefined);
  useEffect(() => {
    if (read.error !== undefined) console.error("Failed to read the retry queue:", read.error);
  }, [read.error]);
  useEvent(events.retryQueueEvent, (payload) => setPushed(payload.items));
  return pushed ?? read.value ?? [];
}

/** This Mac's dictations of today or the week, searchable, with each row's actions. */
export function HistoryList() {
  const { t, i18n } = useTranslation();
  const { label: keyLabel } = useDictationKey();
  const week = useHistoryWeek();
  const { rows, setRows, hasMore, loading, loadFirst, loadNext } = useHistoryPages();
  const queue = useRetryQueue();
  const [text, setText] = useState("");
  const query = text.trim();
  const { results, setResults } = useSearch(query, rows);
  const marker = useRef<HTMLDivElement>(null);

  useEvent(events.historyUpdatePayload, (change) => {
    setRows((old) => applyChange(old, change));
    if (change.action !== "added") setResults((old) => (old ? applyChange(old, change) : old));
  });

  const midnight = todayStart(Date.now());
  const last = rows.at(-1);
  const canPage = query === "" && hasMore && (last === undefined || inRange(last, week, midnight));
  const shown = query !== "" ? (results ?? []) : rows.filter((row) => inRange(row, week, midnight));
  const waiting = loading || (query !== "" && results === undefined);

  const pageRequest = useRef<() => void>(() => undefined);
  pageRequest.current = () => {
    if (canPage && last !== undefined) void loadNext(last.id);
  };
  const observer = useRef<IntersectionObserver | null>(null);
  useEffect(() => {
    const target = marker.current;
    if (!target) return undefined;
    const watching = new IntersectionObserver(
      (entries) => {
        if (entries.at(-1)?.isIntersecting) pageRequest.current();
      },
      { threshold: 0 },
    );
    watching.observe(target);
    observer.current = watching;
    return () => {
      watching.disconnect();
      observer.current = null;
    };
  }, []);
  // A page that arrived while the marker stayed in view asks for the next one. Observing
  // afresh makes the observer report where the marker now is at the next frame, where
  // measuring it here would lay out every loaded row on each live update.
  useEffect(() => {
    const target = marker.current;
    if (!canPage || !target || !observer.current) return;
    observer.current.unobserve(target);
    observer.current.observe(target);
  }, [canPage, rows]);

  const retryAll = useAction(() => commands.retryQueueNow());
  // Each row's deletion stands on its own, so a newer one must not hide an older one's failure.
  const remove = useCallback(
    async (id: number) => {
      setRows((old) => old.filter((row) => row.id !== id));
      setResults((old) => old?.filter((row) => row.id !== id));
      let deleted = false;
      try {
        deleted = (await commands.deleteHistoryEntry(id)).status === "ok";
      } catch {
        deleted = false;
      }
      if (!deleted) {
        toast.error(t("settings.history.deleteError"));
        void loadFirst();
      }
    },
    [loadFirst, setResults, setRows, t],
  );

  const copyAll = async () => {
    const { text: all, count } = copyAllText(shown);
    try {
      await navigator.clipboard.writeText(all);
      toast.success(t("settings.history.copiedAll", { n: count }));
    } catch {
      toast.error(t("settings.history.copyError"));
    }
  };

  const withText = shown.filter(hasText).length;
  let title = t("home.history.today");
  if (query !== "") title = t("settings.history.searchTitle");
  else if (week) title = t("settings.history.title");

  let empty = t("home.history.emptyToday", { key: keyLabel });
  if (query !== "") empty = t("settings.history.searchEmpty", { query });
  else if (rows.length === 0) empty = t("settings.history.empty", { key: keyLabel });

  const queuedIds = new Set(queue.map((item) => item.history_id));
  return (
    <section id={HISTORY_ELEMENT_ID} className="home-history">
      <p className="home-history-hint">{t("home.history.recoveryHint")}</p>
      <div className="home-history-head">
        <h2 className="home-history-title">{title}</h2>
        <div className="home-history-tools">
          {queue.length > 0 ? (
            <Button size="sm" variant="secondary" onClick={() => void retryAll.run()}>
              {t("settings.history.retryAll", { count: queue.length })}
            </Button>
          ) : null}
          {withText >= 2 ? (
            <Button size="sm" variant="secondary" onClick={copyAll}>
              {t("settings.history.copyAll", { n: withText })}
            </Button>
          ) : null}
          {rows.length > 0 && query === "" ? (
            <Button size="sm" variant="ghost" className="home-range" onClick={() => historyRange.setWeek(!week)}>
              {week ? t("home.history.showToday") : t("home.history.showWeek")}
            </Button>
          ) : null}
        </div>
      </div>
      {rows.length > 0 || text !== "" ? (
        <input
          type="search"
          className="text-input home-history-search"
          placeholder={t("settings.history.search")}
          aria-label={t("settings.history.search")}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Escape") setText("");
          }}
        />
      ) : null}
      {waiting ? <p className="home-history-empty">{t("settings.history.loading")}</p> : null}
      {!waiting && shown.length === 0 ? <p className="home-history-empty">{empty}</p> : null}
      <ol className="home-history-rows">
        {shown.map((entry) => (
          <HistoryRow key={entry.id} entry={entry} queued={queuedIds.has(entry.id)} query={query} onDelete={remove} t={t} language={i18n.language} />
        ))}
      </ol>
      <div ref={marker} className="home-history-marker" />
    </section>
  );
}
