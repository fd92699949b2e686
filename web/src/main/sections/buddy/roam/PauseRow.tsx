// Pausing the walking pet for a while, with the minutes left counted down.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../../shared/hooks";
import { commands } from "../../../../shared/ipc/commands";
import type { PetRoamStatus } from "../../../../shared/ipc/types";
import { Button } from "../../../../shared/ui/Button";
import { minutesLeft, nextMinuteIn, pauseDeadline, PAUSE_MINUTES } from "./rules";

/** "Now", moved on exactly when the shown minute count changes, and only while the page is visible. */
function usePauseClock(deadline: number | undefined): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      clearTimeout(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      const current = Date.now();
      setNow(current);
      if (deadline !== undefined && minutesLeft(deadline, current) > 0) {
        timer = setTimeout(tick, nextMinuteIn(deadline, current));
      }
    };
    tick();
    document.addEventListener("visibilitychange", tick);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [deadline]);
  return now;
}

export function PauseRow({ status, updating }: { status: PetRoamStatus; updating: boolean }) {
  const { t } = useTranslation();
  const deadline = pauseDeadline(status);
  const now = usePauseClock(deadline);
  const minutes = minutesLeft(deadline, now);
  const paused = deadline !== undefined || status.hidden === "tray";
  const [failed, setFailed] = useState(false);
  const bubble = useAction((action: string) => commands.petRoamBubble(action), {
    onSuccess: () => setFailed(false),
    onError: () => setFailed(true),
  });
  const send = (action: string) => {
    setFailed(false);
    void bubble.run(action);
  };
  return (
    <div className="roam-pause">
      <h3>{t("roam.snooze.title")}</h3>
      <p className="roam-note">{t("roam.snooze.hint")}</p>
      {paused ? (
        <p className="roam-pause-status" role="status">
          {minutes > 0 ? t("roam.snooze.remaining", { minutes }) : t("roam.snooze.paused")}
        </p>
      ) : null}
      <div className="roam-pause-buttons" role="group" aria-label={t("roam.snooze.title")}>
        {PAUSE_MINUTES.map((length) => (
          <Button
            key={length}
            variant="secondary"
            size="sm"
            disabled={updating || bubble.pending || status.off === "mdm"}
            onClick={() => send(`snooze_${length}`)}
          >
            {t("roam.snooze.duration", { minutes: length })}
          </Button>
        ))}
        {paused ? (
          <Button variant="secondary" size="sm" disabled={updating || bubble.pending} onClick={() => send("resume_snooze")}>
            {t("roam.snooze.resume")}
          </Button>
        ) : null}
      </div>
      {failed ? (
        <p className="roam-alert" role="alert">
          {t("roam.snooze.error")}
        </p>
      ) : null}
    </div>
  );
}
