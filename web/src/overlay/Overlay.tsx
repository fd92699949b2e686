import { useEffect, useState } from "react";
import { Capsule } from "./capsule/Capsule";
import { useCapsule } from "./capsule/useCapsule";
import { noRoamMove, quietDirector, type CapsuleDirector, type RoamMovePicker } from "./director";
import { PetStage } from "./pet/PetStage";
import { usePetRoam } from "./pet/usePetRoam";

export interface OverlayProps {
  /**
   * The mascot's move director for the capsule, made once for the page's life. Until the
   * director exists the quiet stand-in plays no moves.
   */
  makeDirector?: () => CapsuleDirector;
  /** The director's move for the walking pixel buddy. */
  pickRoamMove?: RoamMovePicker;
}

/** The overlay window: the capsule while a dictation shows it, the roaming pet in between. */
export function Overlay({ makeDirector = quietDirector, pickRoamMove = noRoamMove }: OverlayProps) {
  const [director] = useState(makeDirector);
  useEffect(() => () => director.stop(), [director]);
  const pet = usePetRoam();
  const capsule = useCapsule(director, pet.clear);

  // The window's frame stays; inside it the capsule and the pet never show at once.
  const { shown, mode } = capsule.state;
  return (
    <div className="capsule" data-mode={shown ? mode : "hidden"}>
      {shown ? (
        <Capsule state={capsule.state} director={director} onCopied={capsule.setCopied} />
      ) : (
        pet.frame?.visible &&
        pet.look && <PetStage frame={pet.frame} look={pet.look} interest={pet.interest} pickMove={pickRoamMove} />
      )}
    </div>
  );
}
