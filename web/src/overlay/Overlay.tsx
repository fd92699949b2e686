import { useEffect, useState } from "react";
import { syncLanguage } from "../shared/i18n";
import { plainEvents } from "../shared/ipc/events";
import { noRoamMove, type RoamMovePicker } from "./director";
import { PetStage } from "./pet/PetStage";
import { usePetRoam } from "./pet/usePetRoam";

export interface OverlayProps {
  /** The director's move for the walking pixel buddy. */
  pickRoamMove?: RoamMovePicker;
}

/** The capsule's frame: shown and hidden by the native side's events; the pet in between. */
export function Overlay({ pickRoamMove = noRoamMove }: OverlayProps) {
  const [mode, setMode] = useState<string | null>(null);
  const pet = usePetRoam();
  const { clear } = pet;

  useEffect(() => {
    const unlistens = [
      plainEvents.showOverlay.listen((event) => {
        clear();
        // A language chosen in the main window reaches the capsule at its next show.
        void syncLanguage();
        setMode(event.payload);
      }),
      plainEvents.hideOverlay.listen(() => setMode(null)),
    ];
    return () => {
      for (const pending of unlistens) {
        void pending.then((unlisten) => unlisten(), () => undefined);
      }
    };
  }, [clear]);

  if (mode === null) {
    return pet.frame?.visible && pet.look ? (
      <PetStage frame={pet.frame} look={pet.look} interest={pet.interest} pickMove={pickRoamMove} />
    ) : null;
  }
  return <div className="capsule" data-mode={mode} />;
}
