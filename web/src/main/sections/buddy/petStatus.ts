import { useEffect, useRef, useState } from "react";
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
  const counter = useRef(0);
  useEffect(() => {
    let open = true;
    const fetchStatus = () => {
      const mine = ++counter.current;
      commands.getPetRoamStatus().then(
        (answer) => open && mine === counter.current && setStatus(answer),
        () => undefined,
      );
    };
    const registration = events.petRoamStatus
      .listen(({ payload }) => {
        if (!open) return;
        counter.current += 1;
        setStatus(payload);
      })
      .catch((error: unknown) => {
        console.error("Failed to listen to pet-roam-status:", error);
        return undefined;
      });
    void registration.then(() => open && fetchStatus());
    const stop = onFocusChanged((focused) => focused && fetchStatus());
    return () => {
      open = false;
      stop();
      void registration.then((unlisten) => unlisten?.());
    };
  }, []);
  return status;
}
