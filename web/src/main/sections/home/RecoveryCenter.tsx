import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { dateLocale } from "../../../shared/i18n";
import { useVisibleInterval } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { events, plainEvents } from "../../../shared/ipc/events";
import type { RecoveryStatus } from "../../../shared/ipc/types";
import { onFocusChanged } from "../../../shared/services/window";
import { mergeReportIntoDraft } from "../../../shared/storage";
import { Button } from "../../../shared/ui/Button";
import { Icon } from "../../../shared/ui/Icon";
import { HISTORY_ELEMENT_ID } from "./HistoryList";
import { historyRange } from "./historyRange";
import { expiresSoon, expiryLabel, runProgress, sameSnapshot, type RecoveryRun } from "./recovery";

const POLL_MS = 15_000;
const RUN_POLL_MS = 3_000;

/**
 * Loads the queue's snapshot on events, focus and timers; only the newest answer counts.
 * An answer that would draw the card as it stands is dropped: the read comes every 15 s
 * for as long as Home shows, and even a render that changes nothing queues its work
 * through a message port, which WebKit passes through its network process.
 */
function useRecoveryStatus() {
  const [status, setStatus] = useState<RecoveryStatus>();
  const shown = useRef<{ status: RecoveryStatus; soon: boolean }>(undefined);
  const generation = useRef(0);
  const load = useCallback(async () => {
    const mine = ++generation.current;
    try {
      const answer = await commands.getRecoveryStatus();
      if (mine !== generation.current) return;
      const soon = expiresSoon(answer, Date.now());
      const last = shown.current;
      if (last && last.soon === soon && sameSnapshot(last.status, answer)) return;
      shown.current = { status: answer, soon };
      setStatus(answer);
    } catch {
      // The last snapshot stays on screen.
    }
  }, []);
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let closed = false;
    // The first read waits for the listener, so no change falls between the two.
    const listen = async () => {
      try {
        const stop = await events.retryQueueEvent.listen(() => void load());
        if (closed) stop();
        else unlisten = stop;
      } catch {
        // Without the listener the page still reads on focus.
      }
      void load();
    };
    void listen();
    const stopFocus = onFocusChanged((focused) => focused && void load());
    return () => {
      closed = true;
      generation.current += 1;
      unlisten?.();
      stopFocus();
    };
  }, [load]);
  useVisibleInterval(true, POLL_MS, () => void load(), true);
  return { status, load };
}

/** Queued dictations: how many wait, when the earliest audio expires, and a retry the user can watch. */
export function RecoveryCenter() {
  const { t, i18n } = useTranslation();
  const { status, load } = useRecoveryStatus();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const [run, setRun] = useState<RecoveryRun>();
  const [now, setNow] = useState(() => Date.now());
  const reachedDone = useRef(false);

  const progress = runProgress(run, status, now);
  if (progress.kind === "done") reachedDone.current = true;
  const pending = status?.pending ?? 0;
  useEffect(() => {
    if (reachedDone.current && pending > 0) {
      reachedDone.current = false;
      setRun(undefined);
    }
  }, [pending]);

  const polling = progress.kind === "working" || progress.kind === "recovered";
  useVisibleInterval(polling, RUN_POLL_MS, () => {
    setNow(Date.now());
    void load();
  });

  const retry = async () => {
    if (busy) return;
    setBusy(true);
    setFailed(false);
    const start = pending;
    try {
      const answer = await commands.retryQueueNow();
      if (answer.status === "ok") {
        const at = Date.now();
        setRun({ start, at });
        setNow(at);
      } else {
        setFailed(true);
      }
    } catch {
      setFailed(true);
    }
    await load();
    setBusy(false);
  };

  const showHistory = () => {
    historyRange.setWeek(true);
    document.getElementById(HISTORY_ELEMENT_ID)?.scrollIntoView({ block: "start", behavior: "instant" });
  };

  const expiry = expiryLabel(status?.expires_at ?? null, dateLocale(i18n.language));
  const report = () => {
    const blocked = status?.blocked ?? 0;
    mergeReportIntoDraft(t("recovery.reportText", { blocked, pending, date: expiry }));
    void plainEvents.navigate.emit("help");
  };

  if (progress.kind === "done") {
    return (
      <section className="home-card recovery-card recovery-done" aria-label={t("recovery.title")}>
        <Icon name="check" size={20} className="recovery-done-icon" />
        <p role="status">{t("recovery.done", { count: progress.count })}</p>
        <div className="home-card-actions">
          <Button size="sm" onClick={showHistory}>
            {t("recovery.showHistory")}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            onClick={() => {
              reachedDone.current = false;
              setRun(undefined);
            }}
          >
            {t("recovery.dismiss")}
          </Button>
        </div>
      </section>
    );
  }
  if (!status || status.pending <= 0) {
    return null;
  }
  const retryOffered = status.pending - status.blocked > 0;
  const soon = expiresSoon(status, Date.now());
  return (
    <section className="home-card recovery-card" aria-label={t("recovery.title")}>
      <h2 className="home-card-title">{t("recovery.title")}</h2>
      <p role="status" className="recovery-pending">
        {t("recovery.pending", { count: status.pending })}
      </p>
      <p className="recovery-note">{t("recovery.behavior")}</p>
      {status.blocked > 0 ? <p className="recovery-amber">{t("recovery.blocked", { count: status.blocked })}</p> : null}
      {retryOffered ? null : <p role="status">{t("recovery.onlyStopped")}</p>}
      {status.expires_at !== null ? (
        <p className={soon ? "recovery-red" : "recovery-note"}>
          {soon ? t("recovery.expiring", { date: expiry }) : t("recovery.expiry", { date: expiry })}
        </p>
      ) : null}
      <div className="home-card-actions">
        {retryOffered ? (
          <Button size="sm" disabled={busy} onClick={() => void retry()}>
            {busy ? <Icon name="reset" size={14} className="spin" /> : null}
            {busy ? t("recovery.retrying") : t("recovery.retry")}
          </Button>
        ) : null}
        {status.blocked > 0 ? (
          <Button size="sm" variant={retryOffered ? "secondary" : "primary"} onClick={report}>
            {t("recovery.report")}
          </Button>
        ) : null}
        <Button size="sm" variant="secondary" onClick={showHistory}>
          {t("recovery.showHistory")}
        </Button>
      </div>
      {progress.kind === "working" ? <p role="status" className="recovery-note">{t("recovery.working")}</p> : null}
      {progress.kind === "recovered" ? (
        <p role="status" className="recovery-green">
          {t("recovery.recovered", { count: progress.count, left: progress.left })}
        </p>
      ) : null}
      {progress.kind === "stalled" ? (
        <p role="status" className="recovery-amber">
          {t("recovery.stalled", { left: progress.left })}
        </p>
      ) : null}
      {failed ? (
        <p role="alert" className="recovery-red">
          {t("recovery.error")}
        </p>
      ) : null}
    </section>
  );
}
