// Which move the walking pixel buddy plays for a frame: a short one it can play in its corner
// without rising off its wall or waiting for a voice, mostly one the user has already seen.
import { compiledMove } from "../../shared/mascot/moves/compile";
import { movesOf } from "../../shared/mascot/moves/catalogue";
import type { Move, Tier } from "../../shared/mascot/moves/types";

export type RoamMoveKind = "play" | "hello" | "fidget" | "cheer" | "rarest";

export interface RoamMoveRequest {
  theme: string;
  seen: readonly string[];
  kind: RoamMoveKind;
  calm: boolean;
}

const LONGEST_MS: Record<RoamMoveKind, number> = { play: 3000, fidget: 3000, cheer: 1500, hello: 2500, rarest: 3000 };
const RAREST_FIRST: readonly Tier[] = ["L", "R", "U", "C"];

function rises(move: Move): boolean {
  return move.keys.some((key) => (key.y !== undefined && key.y < 0) || (typeof key.by === "number" && key.by < 0));
}

function eligible(move: Move, { kind, calm }: RoamMoveRequest): boolean {
  return !(calm && move.calm === false) && move.dur <= LONGEST_MS[kind] && !rises(move) && !compiledMove(move.id)?.followsLevel;
}

function candidates(request: RoamMoveRequest): Move[] {
  const moves = movesOf(request.theme).filter((move) => eligible(move, request));
  const seen = moves.filter((move) => request.seen.includes(move.id));
  const inScenes = (list: Move[], ...scenes: Move["scenes"][number][]) => list.filter((move) => scenes.some((scene) => move.scenes.includes(scene)));
  const fallback = () => inScenes(moves, "hush").filter((move) => move.tier === "C");
  const orFallback = (list: Move[]) => (list.length > 0 ? list : fallback());
  switch (request.kind) {
    case "hello":
      return inScenes(moves, "cheer").filter((move) => move.tags?.includes("hello"));
    case "cheer":
      return inScenes(seen, "cheer");
    case "rarest": {
      const pool = inScenes(seen, "hush", "cheer");
      const tier = RAREST_FIRST.find((t) => pool.some((move) => move.tier === t));
      return orFallback(pool.filter((move) => move.tier === tier));
    }
    case "play":
      return orFallback(inScenes(seen, "hush", "cheer"));
    case "fidget":
      return orFallback(inScenes(seen, "hush"));
  }
}

/** Picks with `random` (uniform in [0, 1)) and never the same move twice running while others remain. */
export class RoamMovePicker {
  private last: string | null = null;

  constructor(private readonly random: () => number) {}

  pick(request: RoamMoveRequest): Move | null {
    let moves = candidates(request);
    if (moves.length > 1) moves = moves.filter((move) => move.id !== this.last);
    if (moves.length === 0) return null;
    const move = moves[Math.min(moves.length - 1, Math.max(0, Math.floor(this.random() * moves.length)))];
    this.last = move.id;
    return move;
  }
}
