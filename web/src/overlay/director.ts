// Where the mascot's move director plugs into the overlay. The capsule and the pet stage talk
// to it only through these two shapes; until the director exists they run with the quiet
// stand-ins below, which play no moves, so the sprite shows the pose of each state.
import type { MascotStyle } from "../shared/ipc/types";

export type Scene = "wake" | "listen" | "think" | "cheer" | "notice";
export type NoticeKind = "huh" | "oops";

export interface DirectorShow {
  base: string;
  mood: string;
  reduced: boolean;
  days: number;
  seen: string[];
  firstOfDay: boolean;
  hour: number;
  month: number;
  day: number;
}

export interface SceneContext {
  words: number;
  notice: NoticeKind | null;
  feature: string | null;
}

/** The capsule's director: shown at each show, told its scene and the voice, asked at hide. */
export interface CapsuleDirector {
  show(options: DirectorShow): void;
  setScene(scene: Scene | null, context: SceneContext): void;
  level(voice: number): void;
  /** A rare move was seen this show and today's rare notes are not used up. */
  takeFreshRare(): boolean;
  /** The move ids seen for the first time since the last call; the list empties. */
  takeSeen(): string[];
  stop(): void;
}

export function quietDirector(): CapsuleDirector {
  return {
    show: () => undefined,
    setScene: () => undefined,
    level: () => undefined,
    takeFreshRare: () => false,
    takeSeen: () => [],
    stop: () => undefined,
  };
}

export type RoamMoveKind = "play" | "hello" | "fidget" | "cheer" | "rarest";

export interface RoamMoveRequest {
  theme: string;
  look: MascotStyle;
  seen: readonly string[];
  seq: number;
  kind: RoamMoveKind;
  calm: boolean;
}

/** Picks the move the walking pixel buddy plays once for a frame, or none. */
export type RoamMovePicker = (request: RoamMoveRequest) => string | null;

export const noRoamMove: RoamMovePicker = () => null;
