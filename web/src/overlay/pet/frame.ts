// How one render frame of the roaming pet becomes a drawing: which sprite pose, which strip,
// which move kind, how the box turns to its wall and where the bubble goes.
import type { PoseName } from "../../shared/mascot/art";
import type { PetRoamRender } from "../../shared/ipc/types";
import { personalityOf } from "../../shared/pet_personality/personality";
import { weightedIndex, type StripPose } from "../../shared/pets/sprites";
import type { RoamMoveKind } from "./moves";

export type Interest = "left" | "right" | null;

const BUDDY_POSES: Record<string, PoseName> = {
  wait: "sleepy",
  sleep: "sleep",
  nod: "wink",
  petting: "wink",
  feed: "yay",
  highfive: "yay",
  dance: "yay",
  cheer: "yay",
  hello: "yay",
  wake: "wake",
};

/** The pixel buddy's sprite pose for a frame pose when it plays no move. */
export function buddyPose(pose: string): PoseName {
  return Object.hasOwn(BUDDY_POSES, pose) ? BUDDY_POSES[pose] : "neutral";
}

const MOVE_KINDS: Record<string, RoamMoveKind> = {
  play: "play",
  highfive: "hello",
  dance: "play",
  fidget: "fidget",
  cheer: "cheer",
  hello: "hello",
  rarest: "rarest",
};

export function moveKind(pose: string): RoamMoveKind | null {
  return Object.hasOwn(MOVE_KINDS, pose) ? MOVE_KINDS[pose] : null;
}

/** Whether a realistic pet's pose is left to the breed's own choice. */
export function picksOwnPose(pose: string, interest: Interest): boolean {
  return (pose === "sit" || pose === "fidget") && interest === null;
}

/** The realistic pet's strip for a frame pose; `own` is the pose picker's choice. */
export function realStrip(pose: string, interest: Interest, own: StripPose): StripPose {
  if (picksOwnPose(pose, interest)) return own;
  switch (pose) {
    case "walk":
      return "walk";
    case "sleep":
      return "sleep";
    case "play":
    case "dance":
    case "highfive":
    case "cheer":
    case "rarest":
      return "play";
    case "hello":
    case "nod":
    case "wake":
      return "look";
    default:
      return interest !== null ? "look" : "sit";
  }
}

const PICK_ORDER: readonly StripPose[] = ["sit", "sleep", "look", "play", "walk"];

/** A realistic pet's own choice while sitting or fidgeting, from its personality. */
export function pickOwnPose(breed: string, pose: string, random: number): StripPose {
  const p = personalityOf(breed);
  const weights =
    pose === "fidget"
      ? [0.2 + 0.3 * p.affection, 0, 0.1 + p.curious ** 2, 0.1 + p.play ** 2, 0]
      : [0.3 + 0.5 * p.affection, 0.9 * p.sleep ** 2, 0.6 * p.curious ** 2, 0, 0];
  const i = weightedIndex(weights, random);
  return i < 0 ? "sit" : PICK_ORDER[i];
}

/** The turn that puts the pet's feet on its wall. */
export function edgeTurn(edge: string): number {
  return edge === "right" ? -90 : edge === "top" ? 180 : edge === "left" ? 90 : 0;
}

export interface Lengths {
  cell: number;
  hop: number;
  side: number;
  step: number;
}

export function frameLengths(frame: Pick<PetRoamRender, "cell" | "hop" | "size" | "step_ms">): Lengths {
  const cell = Math.max(1, frame.cell);
  return { cell, hop: Math.min(cell, Math.max(0, frame.hop)), side: frame.size * cell, step: frame.step_ms || 125 };
}

export type Placement = Record<string, number>;

/** The room the bubble keeps free on its tail's side, where the tail points at the pet. */
export const BUBBLE_GAP = 6;

/**
 * Where the bubble's body sits in its w × h place beside the box of side s, and where its
 * tail points from; the body leaves the room next to the box to its tail.
 */
export function bubblePlacement(frame: Pick<PetRoamRender, "edge" | "corner">, s: number, w: number, h: number): { body: Placement; tail: Placement } {
  const side = frame.corner.right ? "right" : "left";
  const gap = BUBBLE_GAP;
  switch (frame.edge) {
    case "top":
      return { body: { top: s + gap, [side]: 0, width: w, height: h - gap }, tail: { top: -5, [side]: Math.max(8, s / 2 - 6) } };
    case "right":
      return { body: { right: s + gap, top: Math.floor((s - h) / 2), width: w - gap, height: h }, tail: { right: -5, top: (h - 12) / 2 } };
    case "left":
      return { body: { left: s + gap, top: Math.floor((s - h) / 2), width: w - gap, height: h }, tail: { left: -5, top: (h - 12) / 2 } };
    default:
      return { body: { bottom: s + gap, [side]: 0, width: w, height: h - gap }, tail: { bottom: -5, [side]: Math.max(8, s / 2 - 6) } };
  }
}

/** A summon generation worth answering: a whole number from 1 to 2^53 − 1. */
export function probeGeneration(value: unknown): number | undefined {
  return typeof value === "number" && Number.isSafeInteger(value) && value > 0 ? value : undefined;
}

/** The stage is really on screen: attached, shown all the way up, with a box inside the window. */
export function drawnOnScreen(element: Element | null): boolean {
  if (element === null || !element.isConnected) return false;
  for (let node: Element | null = element; node !== null; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === "none" || style.visibility !== "visible" || Number(style.opacity) === 0) return false;
  }
  const box = element.getBoundingClientRect();
  const { innerWidth: w, innerHeight: h } = window;
  const finite = [box.left, box.top, box.right, box.bottom, box.width, box.height].every(Number.isFinite);
  return finite && w > 0 && h > 0 && box.width > 0 && box.height > 0 && box.right > 0 && box.bottom > 0 && box.left < w && box.top < h;
}
