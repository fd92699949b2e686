import { useEffect, useRef, useState } from "react";
import { useEvent } from "../../../shared/hooks";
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
 * The roaming pet's latest status, or undefined until the first arrives. An event or a
 * newer fetch wins over an older fetch that answers late; the window's focus fetches again.
 */
export function usePetStatus(): PetRoamStatus | undefined {
  const [status, setStatus] = useState<PetRoamStatus>();
  const counter = useRef(0);
  const open = useRef(true);
  useEvent(events.petRoamStatus, (payload) => {
    counter.current += 1;
    setStatus(payload);
  });
  useEffect(() => {
    open.current = true;
    const fetchStatus = () => {
      const mine = ++counter.current;
      commands.getPetRoamStatus().then(
        (answer) => open.current && mine === counter.current && setStatus(answer),
        () => undefined,
      );
    };
    fetchStatus();
    const stop = onFocusChanged((focused) => focused && fetchStatus());
    return () => {
      open.current = false;
      stop();
    };
  }, []);
  return status;
}
