// Calling the walking pet onto the screen, with the reason when it cannot come.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../../shared/hooks";
import { commands } from "../../../../shared/ipc/commands";
import type { PetRoamStatus } from "../../../../shared/ipc/types";
import { Button } from "../../../../shared/ui/Button";
import { summonBlocker, summonError, summonReasonKey } from "./rules";

/** The button that calls the walking pet onto the screen; the Settings page shows it too. */
export function SummonBlock({ status, refresh }: { status: PetRoamStatus | undefined; refresh: () => Promise<void> }) {
  const { t } = useTranslation();
  const [error, setError] = useState<string | null>(null);
  const request = useRef("");
  const blocker = summonBlocker(status);
  const summon = useAction((requestId: string) => commands.summonPet(requestId), {
    onSuccess: async (answer, requestId) => {
      setError(summonError(answer, requestId) ?? null);
      // The summon may have switched the pet on.
      await refresh();
    },
    onError: () => {
      setError("error");
      void refresh();
    },
  });
  const start = () => {
    if (summon.pending) return;
    setError(null);
    request.current = crypto.randomUUID();
    void summon.run(request.current);
  };
  return (
    <div className="roam-summon">
      <Button variant="primary-soft" disabled={summon.pending || blocker !== undefined} onClick={start}>
        {t(summon.pending ? "roam.summoning" : "roam.summon")}
      </Button>
      <p className="roam-note">{blocker !== undefined ? t(summonReasonKey(blocker)) : t("roam.summonHint")}</p>
      {error !== null && blocker === undefined ? (
        <p className="roam-alert" role="alert">
          {t(summonReasonKey(error))}
        </p>
      ) : null}
    </div>
  );
}
