// Decides when the capsule buddy performs a move and which one: by scene, by the voice
// (speaking, a pause, a longer hush), by rarity and the days the user has had the buddy,
// by energy and liveliness, by the theme's temperament and the date, and by what it just did.
import { useSyncExternalStore } from "react";
import { moveEntry, movesOf, zoneOf, type Zone } from "./catalogue";
import type { Move, PlayingMove, Scene, Tier } from "./types";

export type Mood = "calm" | "normal" | "wild";
export type SubState = "speaking" | "pause" | "hush";
export type NoticeKind = "oops" | "huh";

/** What the capsule knows at each show. */
export type ShowContext = {
  base: string;
  mood: Mood;
  /** The system asks for reduced motion. */
  reduced: boolean;
  /** Days together, counting today. */
  days: number;
  /** Ids of the theme's moves already seen. */
  seen: readonly string[];
  /** No move was recorded yet today. */
  firstOfDay: boolean;
  hour: number;
  /** 1–12. */
  month: number;
  day: number;
};

export type SceneInfo = { words?: number; notice?: NoticeKind | null; feature?: string | null };

/** Time in ms, a uniform draw in [0, 1) and one-shot timers; the page's own by default. */
export type DirectorClock = {
  now(): number;
  random(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
};

export const PAGE_CLOCK: DirectorClock = {
  now: () => Date.now(),
  random: () => Math.random(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

type Range = readonly [number, number];
type Weights = readonly [number, number, number];

type MoodTiming = {
  first: Range;
  listenGap: Range;
  hushAfter: number;
  hushGap: Range;
  speaking: Weights;
  pausing: Weights;
  thinkFirst: number;
  thinkSwap: number | null;
  wakeChance: number;
  burstChance: number;
};

const MOODS: Record<Mood, MoodTiming> = {
  calm: {
    first: [2000, 3000], listenGap: [7000, 11000], hushAfter: 2500, hushGap: [4000, 7000],
    speaking: [100, 0, 0], pausing: [90, 10, 0], thinkFirst: 600, thinkSwap: null, wakeChance: 0.2, burstChance: 0,
  },
  normal: {
    first: [800, 1600], listenGap: [3000, 6000], hushAfter: 2000, hushGap: [1500, 3500],
    speaking: [100, 0, 0], pausing: [55, 35, 10], thinkFirst: 250, thinkSwap: 3000, wakeChance: 0.5, burstChance: 0.06,
  },
  wild: {
    first: [300, 800], listenGap: [1500, 3500], hushAfter: 1500, hushGap: [800, 2000],
    speaking: [70, 30, 0], pausing: [35, 40, 25], thinkFirst: 150, thinkSwap: 2000, wakeChance: 0.7, burstChance: 0.15,
  },
};

const VOICE = 0.12;
const SPEAKING_MS = 600;
const LOUD = 0.3;
const LOUD_AFTER_MS = 1500;
const LOUD_GAP_MS = 400;
const REDUCED_GAP_MS = 8000;
const REDUCED_HOLD_MS = 1500;
const BURST_GAP: Range = [300, 700];
const BURST_MAX_MS = 1200;
const BURST_MAX_ENERGY = 2;
const RECENT = 8;
const LEGENDARY_REST = 25;
const FRESH_RARE_PER_DAY = 3;

const TIERS: readonly Tier[] = ["C", "U", "R", "L"];
const TIER_ODDS: Record<Tier, number> = { C: 0.62, U: 0.27, R: 0.095, L: 0.015 };
export const TIER_DAYS: Record<Tier, number> = { C: 1, U: 1, R: 2, L: 3 };

type Temperament = { gap: number; jitter: number; burst: number; tags: Readonly<Record<string, number>> };

const TEMPERAMENTS: Record<string, Temperament> = {
  mic: { gap: 1, jitter: 0.35, burst: 1.2, tags: { music: 2.5, dance: 1.5 } },
  cat: { gap: 0.9, jitter: 0.6, burst: 1.6, tags: { food: 2, curious: 1.8, silly: 1.5 } },
  ghost: { gap: 1.3, jitter: 0.3, burst: 0.6, tags: { magic: 2.5, calm: 1.5, love: 1.3 } },
  bot: { gap: 1, jitter: 0.1, burst: 1, tags: { tech: 2.5, dance: 1.5 } },
  custom: { gap: 1, jitter: 0.35, burst: 1, tags: {} },
};

/** Month-day ranges, inclusive; an end before its start wraps over the new year. */
const FESTIVALS: readonly { from: string; to: string; tags: Readonly<Record<string, number>> }[] = [
  { from: "01-16", to: "01-16", tags: { study: 2, thai: 2 } },
  { from: "02-14", to: "02-14", tags: { love: 3 } },
  { from: "10-25", to: "10-31", tags: { magic: 3 } },
  { from: "12-31", to: "01-01", tags: { party: 3 } },
];

type Play = { move: Move; seq: number; burst: boolean };

type PickOptions = { sub?: SubState; first?: boolean; burst?: boolean; leaveOut?: string };

const pad = (n: number) => String(n).padStart(2, "0");

export class MoveDirector {
  private context: ShowContext | null = null;
  private mood: Mood = "normal";
  private current: Scene | null = null;
  private info: SceneInfo = {};
  private playing: Play | null = null;
  private shown: PlayingMove | null = null;
  private seq = 0;
  private endTimer: unknown = null;
  private nextTimer: unknown = null;
  private listenStart = 0;
  private lastVoice = Number.NEGATIVE_INFINITY;
  private loudStart: number | null = null;
  private lastLoud = Number.NEGATIVE_INFINITY;
  private hush = false;
  private due = 0;
  private first = true;
  private burstLeft = 0;
  private burstNext = false;
  private cooldown = 0;
  private lastDuration = 0;
  private lastEnd = Number.NEGATIVE_INFINITY;
  private lastId: string | null = null;
  private lastZone: Zone | null = null;
  private readonly recent = new Map<string, string[]>();
  private picksSinceLegendary = Number.POSITIVE_INFINITY;
  private legendaryThisShow = false;
  private freshThisShow = false;
  private day3Done = false;
  private readonly newSeen = new Set<string>();
  private freshRareSeen = false;
  private rareNotes = { day: "", count: 0 };
  private cheerDay = "";
  private readonly listeners = new Set<() => void>();

  constructor(private readonly clock: DirectorClock = PAGE_CLOCK) {}

  /** The move to draw now, or null; a new object for every play. */
  get output(): PlayingMove | null {
    return this.shown;
  }

  get scene(): Scene | null {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  show(context: ShowContext): void {
    this.cancelTimers();
    this.setPlay(null);
    this.context = context;
    this.mood = context.reduced ? "calm" : context.mood;
    this.current = null;
    this.info = {};
    this.legendaryThisShow = false;
    this.freshThisShow = false;
    this.freshRareSeen = false;
    this.lastZone = null;
  }

  setScene(scene: Scene | null, info: SceneInfo = {}): void {
    this.info = info;
    const held = scene === "hush" ? "listen" : scene;
    if (held === this.current) return;
    this.current = held;
    this.cancelTimers();
    this.setPlay(null);
    if (scene !== null && this.context) this.startScene(scene);
  }

  /** The voice level, up to about 31 times a second. */
  level(v: number): void {
    if (v < VOICE) return;
    const now = this.clock.now();
    this.lastVoice = now;
    if (v >= LOUD) {
      if (this.loudStart === null || now - this.lastLoud > LOUD_GAP_MS) this.loudStart = now;
      this.lastLoud = now;
    }
    if (this.current !== "listen" || !this.hush) return;
    this.hush = false;
    this.burstLeft = 0;
    if (this.playing && !this.playing.move.scenes.includes("listen")) {
      this.clearTimer("end");
      this.setPlay(null);
      this.lastEnd = now;
    }
    if (!this.playing) {
      this.due = now + this.gap("listen");
      this.schedule(false);
    }
  }

  /** Replays a move (the move book). */
  play(id: string, { calm, loop }: { calm: boolean; loop: boolean }): void {
    this.cancelTimers();
    this.setPlay(null);
    const move = moveEntry(id)?.move;
    if (!move) return;
    this.seq += 1;
    this.setPlay({ move, seq: this.seq, burst: false }, { id, seq: this.seq, calm, loop });
    if (loop) return;
    this.endTimer = this.clock.setTimer(() => this.setPlay(null), calm ? Math.min(move.dur, REDUCED_HOLD_MS) : move.dur);
  }

  stop(): void {
    this.cancelTimers();
    this.setPlay(null);
  }

  /** The ids first picked since the last call, in the order they were picked. */
  takeSeen(): string[] {
    const ids = [...this.newSeen];
    this.newSeen.clear();
    return ids;
  }

  /** Whether a new rare or legendary move was seen this show; true at most three times a day. */
  freshRare(): boolean {
    if (!this.freshRareSeen || !this.context) return false;
    this.freshRareSeen = false;
    const day = `${pad(this.context.month)}-${pad(this.context.day)}`;
    if (day !== this.rareNotes.day) this.rareNotes = { day, count: 0 };
    if (this.rareNotes.count >= FRESH_RARE_PER_DAY) return false;
    this.rareNotes.count += 1;
    return true;
  }

  private get reduced(): boolean {
    return this.context?.reduced ?? false;
  }

  private get timing(): MoodTiming {
    return MOODS[this.mood];
  }

  private get temperament(): Temperament {
    return TEMPERAMENTS[this.context?.base ?? "custom"] ?? TEMPERAMENTS.custom;
  }

  private setPlay(play: Play | null, output: PlayingMove | null = null): void {
    this.playing = play;
    if (this.shown === output) return;
    this.shown = output;
    for (const listener of this.listeners) listener();
  }

  private clearTimer(which: "end" | "next"): void {
    const handle = which === "end" ? this.endTimer : this.nextTimer;
    if (handle !== null) this.clock.clearTimer(handle);
    if (which === "end") this.endTimer = null;
    else this.nextTimer = null;
  }

  private cancelTimers(): void {
    this.clearTimer("end");
    this.clearTimer("next");
  }

  /** A timer that does nothing once the scene it was set for has ended. */
  private after(which: "end" | "next", ms: number, run: () => void): void {
    this.clearTimer(which);
    const scene = this.current;
    const handle = this.clock.setTimer(() => {
      if (which === "end" ? this.endTimer !== handle : this.nextTimer !== handle) return;
      if (which === "end") this.endTimer = null;
      else this.nextTimer = null;
      if (this.current === scene) run();
    }, Math.max(0, ms));
    if (which === "end") this.endTimer = handle;
    else this.nextTimer = handle;
  }

  private draw([low, high]: Range): number {
    return low + this.clock.random() * (high - low);
  }

  private startScene(scene: Scene): void {
    switch (scene) {
      case "wake":
        if (this.reduced || this.clock.random() >= this.timing.wakeChance) return;
        this.playPicked(this.pick("wake"), false);
        return;
      case "listen":
      case "hush":
        this.startListening();
        return;
      case "think":
        this.startThinking();
        return;
      default:
        this.playPicked(this.pick(scene), false);
    }
  }

  private startListening(): void {
    const now = this.clock.now();
    this.listenStart = now;
    this.lastVoice = now;
    this.hush = false;
    this.burstLeft = 0;
    this.cooldown = 0;
    this.first = true;
    this.lastDuration = 0;
    this.lastEnd = Number.NEGATIVE_INFINITY;
    const first = this.draw(this.timing.first);
    this.due = now + (this.reduced ? Math.max(REDUCED_GAP_MS, first) : first);
    this.schedule(false);
  }

  private schedule(burstNext: boolean): void {
    this.burstNext = burstNext;
    const now = this.clock.now();
    let wake = this.due;
    const hushAt = this.lastVoice + this.timing.hushAfter;
    if (!this.hush && hushAt > now) wake = Math.min(wake, hushAt);
    this.after("next", wake - now, () => this.check());
  }

  private subState(now: number): SubState {
    if (now - this.lastVoice < SPEAKING_MS) return "speaking";
    return now - this.lastVoice < this.timing.hushAfter ? "pause" : "hush";
  }

  private check(): void {
    if (this.current !== "listen" || this.playing) return;
    const now = this.clock.now();
    const sub = this.subState(now);
    if (sub === "hush" && !this.hush) {
      // The silence has just become a hush: a hush move may come sooner than planned.
      this.hush = true;
      const rest = this.reduced ? REDUCED_GAP_MS : this.timing.hushGap[0];
      this.due = Math.min(this.due, Math.max(now, this.lastEnd + rest));
    }
    if (now < this.due) {
      this.schedule(this.burstNext);
      return;
    }
    const scene = sub === "hush" ? "hush" : "listen";
    const burst = this.burstNext;
    const move = this.pick(scene, { sub, first: this.first, burst });
    this.first = false;
    if (!move) {
      this.burstNext = false;
      this.burstLeft = 0;
      this.due = now + this.gap(scene);
      this.schedule(false);
      return;
    }
    if (!burst && sub !== "speaking" && !this.reduced) {
      if (this.clock.random() < this.timing.burstChance * this.temperament.burst) {
        this.burstLeft = this.clock.random() < 0.5 ? 1 : 2;
      }
    }
    this.playPicked(move, burst);
  }

  private moveEnded(play: Play): void {
    if (this.current !== "listen") return;
    const now = this.clock.now();
    this.setPlay(null);
    this.lastDuration = play.move.dur;
    this.lastEnd = now;
    const sub = this.subState(now);
    if (sub === "hush") this.hush = true;
    if (this.burstLeft > 0 && sub !== "speaking") {
      this.burstLeft -= 1;
      this.due = now + this.draw(BURST_GAP);
      this.schedule(true);
      return;
    }
    this.burstLeft = 0;
    if (play.burst) this.cooldown = 2;
    this.due = now + this.gap(sub === "hush" ? "hush" : "listen");
    this.schedule(false);
  }

  private gap(scene: "listen" | "hush"): number {
    const now = this.clock.now();
    const { gap: factor, jitter } = this.temperament;
    let gap = this.draw(scene === "hush" ? this.timing.hushGap : this.timing.listenGap) * factor;
    gap *= 1 + jitter * (2 * this.clock.random() - 1);
    const listening = now - this.listenStart;
    if (listening >= 30_000) gap *= 1.5;
    if (listening >= 90_000) gap *= 2;
    if (this.night) gap *= 1.3;
    if (this.cooldown > 0) gap *= 1.3;
    gap = Math.max(gap, 0.8 * this.lastDuration);
    return this.reduced ? Math.max(gap, REDUCED_GAP_MS) : gap;
  }

  private startThinking(): void {
    this.after("next", this.timing.thinkFirst, () => {
      const first = this.pick("think");
      this.playPicked(first, false);
      const swap = this.timing.thinkSwap;
      if (swap === null || this.reduced) return;
      this.after("next", swap, () => this.playPicked(this.pick("think", { leaveOut: first?.id }), false));
    });
  }

  private playPicked(move: Move | null, burst: boolean): void {
    if (!move) return;
    this.seq += 1;
    const loop = this.current === "think" && !this.reduced;
    const play = { move, seq: this.seq, burst };
    this.setPlay(play, { id: move.id, seq: this.seq, calm: this.reduced, loop });
    // Think moves last until the work is done, even as still frames.
    if (loop || this.current === "think") return;
    this.after("end", this.reduced ? Math.min(move.dur, REDUCED_HOLD_MS) : move.dur, () => this.moveEnded(play));
  }

  private get night(): boolean {
    const hour = this.context?.hour ?? 12;
    return hour >= 22 || hour < 6;
  }

  private get loud(): boolean {
    const now = this.clock.now();
    return this.loudStart !== null && now - this.lastLoud <= LOUD_GAP_MS && now - this.loudStart >= LOUD_AFTER_MS;
  }

  private fresh(move: Move): boolean {
    return !this.context?.seen.includes(move.id) && !this.newSeen.has(move.id);
  }

  private gateOpen(move: Move, scene: Scene, now: number): boolean {
    const gate = move.gate;
    if (!gate) return true;
    if (gate.minSilence !== undefined && now - this.lastVoice < gate.minSilence) return false;
    if (gate.loud && !this.loud) return false;
    if (gate.minWords !== undefined && (this.info.words ?? 0) < gate.minWords) return false;
    if (gate.notice !== undefined && scene === "notice" && gate.notice !== this.info.notice) return false;
    if (gate.feature !== undefined && gate.feature !== this.info.feature) return false;
    return true;
  }

  private candidates(scene: Scene, days: number, options: PickOptions): Move[] {
    const now = this.clock.now();
    let moves = movesOf(this.context!.base).filter(
      (move) =>
        move.scenes.includes(scene) &&
        move.id !== options.leaveOut &&
        TIER_DAYS[move.tier] <= days &&
        !(move.scenes.includes("wake") && days < 2) &&
        !(this.reduced && move.calm === false) &&
        this.gateOpen(move, scene, now) &&
        !(options.burst && (move.dur > BURST_MAX_MS || move.energy > BURST_MAX_ENERGY)),
    );
    const feature = this.info.feature;
    if (feature && moves.some((move) => move.gate?.feature === feature)) {
      moves = moves.filter((move) => move.gate?.feature === feature);
    }
    return moves;
  }

  /** First the moves not among the recent ones nor the last; then older recent ones come back. */
  private avoidRepeats(moves: Move[], recent: readonly string[]): Move[] {
    for (let k = 0; k <= recent.length + 1; k++) {
      const left = moves.filter((move) => {
        const position = recent.lastIndexOf(move.id);
        if (position >= 0 && position >= k) return false;
        return k > recent.length || move.id !== this.lastId;
      });
      if (left.length > 0) return left;
    }
    return moves;
  }

  private energyWeights(scene: Scene, moves: Move[], options: PickOptions): { moves: Move[]; e: Map<Move, number> } | null {
    const e = new Map<Move, number>();
    if (scene === "think") {
      for (const move of moves) e.set(move, [0.7, 0.3, 0][move.energy - 1]);
    } else if (scene === "listen" || scene === "hush") {
      const listening = this.clock.now() - this.listenStart;
      let cap = 3;
      if (this.night || listening >= 30_000) cap = 2;
      if (listening >= 90_000) cap = 1;
      if (this.cooldown > 0 || options.first) cap = 1;
      if (options.burst) cap = Math.min(cap, 2);
      moves = moves.filter((move) => move.energy <= cap);
      if (moves.length === 0) return null;
      const weights = options.sub === "speaking" ? this.timing.speaking : this.timing.pausing;
      for (const move of moves) e.set(move, weights[move.energy - 1] / 100);
    } else {
      for (const move of moves) e.set(move, 1);
    }
    if (![...e.values()].some((value) => value > 0)) {
      const lowest = Math.min(...moves.map((move) => move.energy));
      for (const move of moves) e.set(move, move.energy === lowest ? 1 : 0);
    }
    return { moves, e };
  }

  private chooseTier(counts: Record<Tier, number>, weightOf: (tier: Tier) => number, forced: Tier | null): Tier | null {
    const legendaryAllowed = forced === "L" || (!this.legendaryThisShow && this.picksSinceLegendary >= LEGENDARY_REST);
    let previous = Number.POSITIVE_INFINITY;
    const allowed: [Tier, number][] = [];
    for (const tier of TIERS) {
      if (counts[tier] === 0) continue;
      // A rarer tier's move is never likelier than a commoner tier's move.
      const q = Math.min(TIER_ODDS[tier] / counts[tier], previous);
      previous = q;
      const weight = q * weightOf(tier);
      if (weight > 0 && (tier !== "L" || legendaryAllowed)) allowed.push([tier, weight]);
    }
    if (allowed.length === 0) return null;
    if (forced && allowed.some(([tier]) => tier === forced)) return forced;
    return this.weighted(allowed);
  }

  private weighted<T>(choices: readonly [T, number][]): T {
    const total = choices.reduce((sum, [, weight]) => sum + weight, 0);
    let draw = this.clock.random() * total;
    for (const [choice, weight] of choices) {
      draw -= weight;
      if (draw < 0) return choice;
    }
    return choices[choices.length - 1][0];
  }

  private festivalFactors(): Readonly<Record<string, number>>[] {
    const { month, day } = this.context!;
    const today = `${pad(month)}-${pad(day)}`;
    return FESTIVALS.filter(({ from, to }) => (from <= to ? today >= from && today <= to : today >= from || today <= to)).map(
      (festival) => festival.tags,
    );
  }

  private moveWeight(move: Move, scene: Scene, sub: SubState | undefined, e: number): number {
    const tags = move.tags ?? [];
    const has = (tag: string) => tags.includes(tag);
    const theme = move.only ? 1.5 : Math.max(1, ...tags.map((tag) => this.temperament.tags[tag] ?? 1));
    const words = this.info.words ?? 0;
    let f = 1;
    if (this.loud && has("loud")) f *= 3;
    if (scene === "listen" && this.clock.now() - this.listenStart >= 45_000 && has("long")) f *= 3;
    if (sub === "pause" && has("backchannel")) f *= 3;
    if (this.night && has("night")) f *= 2;
    if (scene === "cheer" && words >= 50 && (has("party") || has("cool"))) f *= 2;
    if (scene === "cheer" && words <= 3 && has("party")) f *= 0.5;
    for (const festival of this.festivalFactors()) {
      for (const tag of tags) f *= festival[tag] ?? 1;
    }
    const fresh = this.fresh(move) && !this.freshThisShow ? 4 : 1;
    const zone = zoneOf(move) === this.lastZone ? 0.5 : 1;
    return move.w * theme * Math.min(6, f) * fresh * zone * e;
  }

  private pick(scene: Scene, options: PickOptions = {}): Move | null {
    const context = this.context;
    if (!context) return null;
    const days = Math.max(1, context.days);
    const recent = this.recent.get(context.base) ?? [];
    let moves = this.candidates(scene, days, options);
    if (moves.length === 0) return null;
    moves = this.avoidRepeats(moves, recent);
    const counts: Record<Tier, number> = { C: 0, U: 0, R: 0, L: 0 };
    for (const move of moves) counts[move.tier] += 1;
    let forced: Tier | null = null;
    if (scene === "cheer") {
      const today = `${pad(context.month)}-${pad(context.day)}`;
      const hello = moves.filter((move) => move.tags?.includes("hello"));
      if (context.firstOfDay && this.cheerDay !== today && hello.length > 0) {
        moves = hello;
      } else if (days >= 3 && !this.day3Done && moves.some((move) => move.tier === "L") && !this.seenLegendary(context)) {
        forced = "L";
        this.day3Done = true;
      }
      this.cheerDay = today;
    }
    const energy = this.energyWeights(scene, moves, options);
    if (!energy) return null;
    const eOf = (move: Move) => energy.e.get(move) ?? 0;
    const tier = this.chooseTier(counts, (t) => energy.moves.filter((m) => m.tier === t).reduce((sum, m) => sum + eOf(m), 0), forced);
    if (!tier) return null;
    const inTier = energy.moves.filter((move) => move.tier === tier && eOf(move) > 0);
    const move = this.weighted(inTier.map((m) => [m, this.moveWeight(m, scene, options.sub, eOf(m))] as [Move, number]));
    this.remember(move, context.base, options.burst ?? false);
    return move;
  }

  private seenLegendary(context: ShowContext): boolean {
    return movesOf(context.base).some((move) => move.tier === "L" && (context.seen.includes(move.id) || this.newSeen.has(move.id)));
  }

  private remember(move: Move, base: string, burst: boolean): void {
    const recent = [...(this.recent.get(base) ?? []), move.id].slice(-RECENT);
    this.recent.set(base, recent);
    this.lastId = move.id;
    this.lastZone = zoneOf(move);
    if (move.tier === "L") {
      this.picksSinceLegendary = 0;
      this.legendaryThisShow = true;
    } else {
      this.picksSinceLegendary += 1;
    }
    if (this.fresh(move)) {
      this.freshThisShow = true;
      this.newSeen.add(move.id);
      if (move.tier === "R" || move.tier === "L") this.freshRareSeen = true;
    }
    if (!burst && this.cooldown > 0) this.cooldown -= 1;
  }
}

/** The director's current move, redrawn whenever it changes. */
export function useDirectorOutput(director: MoveDirector): PlayingMove | null {
  return useSyncExternalStore(
    (listener) => director.subscribe(listener),
    () => director.output,
  );
}

