import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useEvent } from "../../../shared/hooks";
import { logEvent, type LogRecord } from "../../../shared/services/log";
import { Button } from "../../../shared/ui/Button";
import { clockTime, copyText, levelTag, MAX_LINES, pushCapped, type LogLine } from "./logLines";

const BATCH_MS = 250;
const STICK_PX = 24;
const COPIED_MS = 1500;

/**
 * The application log as it arrives: records wait in a capped list and join the view at
 * most four times a second, so that a chatty level cannot flood the page.
 */
export function LiveLogs() {
  const { t } = useTranslation();
  const [shown, setShown] = useState<LogLine[]>([]);
  const [paused, setPaused] = useState(false);
  const [copied, setCopied] = useState(false);
  const pending = useRef<LogLine[]>([]);
  const nextId = useRef(1);
  const stick = useRef(true);
  const box = useRef<HTMLDivElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  // A batch is due only once a record waits: with nothing arriving the page stays asleep.
  const flushTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const held = useRef(paused);
  const flush = useCallback(() => {
    flushTimer.current = undefined;
    if (pending.current.length === 0) {
      return;
    }
    const batch = pending.current;
    pending.current = [];
    // A full batch is a thousand new rows: drawn as a transition, the page's thread
    // stays free between slices of the work.
    startTransition(() =>
      setShown((old) => {
        const next = old.slice(Math.max(0, old.length + batch.length - MAX_LINES));
        pushCapped(next, batch);
        return next;
      }),
    );
  }, []);
  const schedule = useCallback(() => {
    if (held.current || flushTimer.current !== undefined || pending.current.length === 0) {
      return;
    }
    flushTimer.current = setTimeout(flush, BATCH_MS);
  }, [flush]);

  useEvent(logEvent, (record: LogRecord) => {
    const line = { id: nextId.current++, level: record.level, time: clockTime(new Date()), message: String(record.message) };
    pushCapped(pending.current, [line]);
    schedule();
  });

  useEffect(() => {
    held.current = paused;
    if (paused) {
      clearTimeout(flushTimer.current);
      flushTimer.current = undefined;
    } else {
      schedule();
    }
  }, [paused, schedule]);
  useEffect(() => () => clearTimeout(flushTimer.current), []);

  useLayoutEffect(() => {
    if (stick.current && box.current) {
      box.current.scrollTop = box.current.scrollHeight;
    }
  }, [shown]);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const onScroll = useCallback(() => {
    const el = box.current;
    if (el) {
      stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < STICK_PX;
    }
  }, []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(copyText(shown));
    } catch (error) {
      console.error("Failed to copy logs:", error);
      return;
    }
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  const clear = () => {
    pending.current = [];
    stick.current = true;
    setShown([]);
  };

  return (
    <div className="live-logs">
      <div className="live-logs-header">
        <span className="live-logs-dot" data-live={!paused} aria-hidden="true" />
        <span className="live-logs-state">{paused ? t("settings.debug.liveLogs.paused") : t("settings.debug.liveLogs.live")}</span>
        <span className="live-logs-sep" aria-hidden="true" />
        <span className="live-logs-count">{t("settings.debug.liveLogs.lineCount", { count: shown.length })}</span>
        <Button variant="ghost" size="sm" onClick={() => setPaused((value) => !value)}>
          {paused ? t("settings.debug.liveLogs.resume") : t("settings.debug.liveLogs.pause")}
        </Button>
        <Button variant="ghost" size="sm" disabled={shown.length === 0} onClick={copy}>
          {copied ? t("settings.debug.liveLogs.copied") : t("common.copy")}
        </Button>
        <Button variant="ghost" size="sm" disabled={shown.length === 0} onClick={clear}>
          {t("common.clear")}
        </Button>
      </div>
      <div ref={box} className="live-logs-box" onScroll={onScroll}>
        {shown.length === 0 ? (
          <p className="live-logs-empty">{t("settings.debug.liveLogs.empty")}</p>
        ) : (
          shown.map((line) => (
            <div key={line.id} className="live-log-line" data-level={levelTag(line.level)}>
              <span className="live-log-time">{line.time}</span>
              <span className="live-log-tag">{levelTag(line.level)}</span>
              <span className="live-log-message">{line.message}</span>
            </div>
          ))
        )}
      </div>
    </div>
  );
}
