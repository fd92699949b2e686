import { useEffect, useRef, useState } from "react";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { events } from "../../../shared/ipc/events";
import type { AppSettings, PetRoamSettings, PetRoamStatus } from "../../../shared/ipc/types";
import { onFocusChanged } from "../../../shared/services/window";

/** What the main window lays under the stored `pet_roam` value; a stored key wins. */
export const PET_DEFAULTS: PetRoamSettings = {
  enabled: true,
  mode: "office",
  character: "",
  hide_on_call: true,
  hook: false,
  card_dismissed: false,
  size: 3,
  buddy: true,
  hide_in_capture: false,
  style: "",
};

export function currentPetRoam(settings: Pick<AppSettings, "pet_roam"> | null | undefined): PetRoamSettings {
  return { ...PET_DEFAULTS, ...(settings?.pet_roam ?? {}) };
}

/**
 * The roaming pet's latest status, or undefined until the first arrives. The first fetch
 * waits for the subscription, so no change falls between the two; an event or a newer
 * fetch wins over an older fetch that answers late; the window's focus fetches again.
 */
export function usePetStatus(): PetRoamStatus | undefined {
  const [status, setStatus] = useState<PetRoamStatus>();
  // Every fetch and every event takes a ticket; a fetch's answer counts only if nothing came after it.
  const counter = useRef(0);
  const { run: fetch } = useAction((_ticket: number) => commands.getPetRoamStatus(), {
    onSuccess: (answer, ticket) => {
      if (ticket === counter.current) setStatus(answer);
    },
    onError: () => undefined,
  });
  useEffect(() => {
    let open = true;
    const fetchStatus = () => void fetch(++counter.current);
    const listen = async () => {
      try {
        return await events.petRoamStatus.listen(({ payload }) => {
          if (!open) return;
          counter.current += 1;
          setStatus(payload);
        });
      } catch (error) {
        console.error("Failed to listen to pet-roam-status:", error);
        return undefined;
      }
    };
    const registration = listen();
    const first = async () => {
      await registration;
      if (open) fetchStatus();
    };
    const release = async () => (await registration)?.();
    void first();
    const stop = onFocusChanged((focused) => focused && fetchStatus());
    return () => {
      open = false;
      stop();
      void release();
    };
  }, [fetch]);
  return status;
}
