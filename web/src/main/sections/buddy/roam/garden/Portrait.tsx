import { MascotSprite } from "../../../../../shared/mascot/MascotSprite";
import { petLook, portraitScale, type Moment, type PetPublic } from "./garden";

/** A buddy as the garden draws it: its look, sized by its level, cheering at a moment. */
export function Portrait({ pet, small = false, moment = null }: { pet: Pick<PetPublic, "name" | "buddy" | "style" | "level">; small?: boolean; moment?: Moment | null }) {
  const { theme, look } = petLook(pet);
  return (
    <div className="garden-portrait" data-small={small} data-moment={moment?.kind}>
      <span className="garden-orbit" aria-hidden="true" />
      <span className="garden-orbit" aria-hidden="true" />
      <span className="garden-spark" aria-hidden="true" />
      <span className="garden-spark" aria-hidden="true" />
      <MascotSprite
        key={moment?.sequence ?? 0}
        theme={theme}
        look={look}
        pose={moment ? "yay" : "talk"}
        mouth="smile"
        scale={portraitScale(pet.level, small)}
      />
      <span className="garden-ground" aria-hidden="true" />
    </div>
  );
}
