import { useEffect, useState } from "react";
import { commands } from "../shared/ipc/commands";
import { MoveDirector, PAGE_CLOCK, type DirectorClock } from "../shared/mascot/moves/director";
import { Capsule } from "./capsule/Capsule";
import { useCapsule } from "./capsule/useCapsule";
import { OverlayFeed } from "./feed";
import { RoamMovePicker } from "./pet/moves";
import { PetStage } from "./pet/PetStage";
import { usePetRoam } from "./pet/usePetRoam";

export interface OverlayProps {
  /** Time, timers and the random draws of the buddy's moves; the page's own by default. */
  clock?: DirectorClock;
}

/** The overlay window: the capsule while a dictation shows it, the roaming pet in between. */
export function Overlay({ clock = PAGE_CLOCK }: OverlayProps) {
  // Both are made once for the page's life: they remember what the buddy did last.
  const [director] = useState(() => new MoveDirector(clock));
  const [roamMoves] = useState(() => new RoamMovePicker(() => clock.random()));
  useEffect(() => () => director.stop(), [director]);
  const [feed] = useState(() => new OverlayFeed());
  const pet = usePetRoam(feed);
  const capsule = useCapsule(feed, director, pet.clear);
  // After the handlers above listen: catch up on what was sent before the page loaded.
  const [live, setLive] = useState(false);
  useEffect(() => {
    const start = async () => {
      if (await feed.start(() => commands.getOverlayState())) setLive(true);
    };
    void start();
    return () => feed.stop();
  }, [feed]);

  // The window's frame stays; inside it the capsule and the pet never show at once.
  const { shown, mode } = capsule.state;
  // A pet drawn while the card fades out takes the window at once.
  const card = shown ? capsule.state : pet.frame?.visible ? null : capsule.leaving;
  return (
    <div className="capsule" data-mode={shown ? mode : "hidden"} aria-busy={live ? undefined : true}>
      {card !== null ? (
        <Capsule state={card} leaving={!shown} meter={capsule.meter} director={director} onCopied={capsule.setCopied} />
      ) : (
        pet.frame?.visible &&
        pet.look && <PetStage frame={pet.frame} look={pet.look} interest={pet.interest} moves={roamMoves} />
      )}
    </div>
  );
}
