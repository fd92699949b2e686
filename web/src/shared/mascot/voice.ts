// How the voice moves the buddy: the talking mouth, the hop, the level step of moves that
// follow the level, and the pips that count the words said.
import type { MouthName } from "./art";
import { wordCount } from "./name";

/** Hysteresis keeps the mouth from flickering between shapes on a level near a threshold. */
export function talkingMouth(previous: MouthName, level: number): MouthName {
  if (previous === "wide") return level < 0.08 ? "closed" : level < 0.32 ? "open" : "wide";
  if (level >= 0.4) return "wide";
  if (previous === "open") return level < 0.08 ? "closed" : "open";
  return level >= 0.12 ? "open" : "closed";
}

export type LevelStep = { step: number; at: number };

export const LEVEL_STEP_HOLD_MS = 170;

function stepOf(level: number): number {
  if (level < 0.12) return 0;
  // The tiny addend keeps binary fractions such as 0.18 from landing just below a step.
  return Math.min(8, 1 + Math.floor((level - 0.12) / 0.06 + 1e-9));
}

/** The step rises at once and falls only when the level has clearly dropped, at most once per 170 ms. */
export function nextLevelStep(state: LevelStep, level: number, now: number): LevelStep {
  if (now - state.at < LEVEL_STEP_HOLD_MS) return state;
  const raw = stepOf(level);
  const step = raw > state.step ? raw : Math.min(state.step, stepOf(level + 0.03));
  return step === state.step ? state : { step, at: now };
}

export function levelStep(level: number): number {
  return stepOf(level);
}

export function hopFromLevel(level: number): number {
  return level > 0.5 ? 2 : level > 0.25 ? 1 : 0;
}

export const PIP_COUNT = 8;

export type LivePips = { on: number; pending: number; pop: number };

/** Committed words light pips; tentative ones show pending beside them, never past the bar. */
export function livePips(committed: string, tentative: string): LivePips {
  const on = wordCount(committed, PIP_COUNT);
  const pending = Math.min(3, wordCount(tentative, 3));
  return { on: Math.min(on, PIP_COUNT - pending), pending, pop: on };
}

/** Cell size in CSS px that covers whole device pixels after the page zoom. */
export function cellSize(scale: number, zoom: number, ratio: number | undefined): number {
  const p = ratio && ratio > 0 ? ratio : 1;
  if (zoom === 1) return Math.max(1, Math.floor(scale * p)) / p;
  return Math.max(1, Math.round(scale * zoom * p)) / p / zoom;
}
