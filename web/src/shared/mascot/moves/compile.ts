// A move becomes, once per page, a set of step-wise style animations and a list of layers the
// sprite draws; playing it then only switches classes and the browser does the rest, whole
// cells at a time.
import type { EyesName, MouthName } from "../art";
import { glyphOf, moveClass, moveEntry, type MoveEntry } from "./catalogue";
import type { Frame, Move, Pack, Stamp } from "./types";

export type StampZone = "lane" | "free" | "box";

export type MoveLayer =
  | { kind: "eyes"; name: EyesName }
  | { kind: "mouth"; name: MouthName }
  | { kind: "frame"; name: string }
  | { kind: "stamp"; stamp: Stamp; zone: StampZone };

export type CompiledMove = {
  id: string;
  class: string;
  duration: number;
  layers: readonly MoveLayer[];
  /** Layer numbers some moment of the move shows. */
  animated: readonly number[];
  /** Layer numbers of the still frame. */
  still: readonly number[];
  ownsEyes: boolean;
  ownsMouth: boolean;
  hidesEffect: boolean;
  followsLevel: boolean;
  /** The move's style sheet text. */
  css: string;
  move: Move;
  pack: Pack;
};

type State = {
  x: number;
  y: number;
  bx: number;
  by: number | "peek";
  flip: boolean;
  rot: number;
  eyes: string;
  mouth: string;
  body: string;
  fade: number;
  fx: readonly Stamp[];
};

const REST: State = { x: 0, y: 0, bx: 0, by: 0, flip: false, rot: 0, eyes: "base", mouth: "base", body: "base", fade: 1, fx: [] };

const FIELDS = Object.keys(REST) as (keyof State)[];

function withFrame(state: State, frame: Frame): State {
  const next = { ...state } as Record<keyof State, unknown>;
  const set = frame as Record<string, unknown>;
  for (const field of FIELDS) {
    if (set[field] !== undefined) next[field] = set[field];
  }
  return next as State;
}

/** The key times, then the end, with the state the buddy is in from each. */
function timeline(move: Move): { times: number[]; states: State[] } {
  const times: number[] = [];
  const states: State[] = [];
  let state = REST;
  move.keys.forEach((key, i) => {
    if (key.t >= move.dur) return;
    state = withFrame(state, key);
    const next = move.keys[i + 1];
    if (next === undefined || next.t !== key.t) {
      times.push(key.t);
      states.push(state);
    }
  });
  return { times: [...times, move.dur], states: [...states, REST] };
}

/** A time as a key-frame percentage, the tiny addend absorbing rounding of binary fractions. */
export function percentOf(t: number, duration: number): number {
  return Math.floor(((t * 100) / duration) * 1e4 + 1e-6) / 1e4;
}

function stampKey(pack: Pack, stamp: Stamp): string {
  const glyph = Object.hasOwn(pack.glyphs, stamp.g) ? `${pack.id}:${stamp.g}` : stamp.g;
  return `s|${glyph}|${stamp.at}|${stamp.dx ?? 0}|${stamp.dy ?? 0}|${stamp.wear ?? ""}|${stamp.vu ?? ""}`;
}

function zoneOfStamp(stamp: Stamp): StampZone {
  return stamp.at === "lane" ? "lane" : stamp.at === "right" ? "free" : "box";
}

class LayerTable {
  readonly layers: MoveLayer[] = [];
  private readonly numbers = new Map<string, number>();
  constructor(private readonly pack: Pack) {}

  private need(key: string, layer: MoveLayer): number {
    let number = this.numbers.get(key);
    if (number === undefined) {
      number = this.layers.push(layer) - 1;
      this.numbers.set(key, number);
    }
    return number;
  }

  /** The layer numbers a state shows, in drawing-need order. */
  of(state: State): number[] {
    const used: number[] = [];
    if (state.eyes !== "base") used.push(this.need(`e|${state.eyes}`, { kind: "eyes", name: state.eyes as EyesName }));
    if (state.mouth !== "base") used.push(this.need(`m|${state.mouth}`, { kind: "mouth", name: state.mouth as MouthName }));
    if (state.body !== "base") used.push(this.need(`f|${state.body}`, { kind: "frame", name: state.body }));
    for (const stamp of state.fx) used.push(this.need(stampKey(this.pack, stamp), { kind: "stamp", stamp, zone: zoneOfStamp(stamp) }));
    return used;
  }
}

/** A lane prop reaching rows 0 to 4 would collide with the pose's "z" or dots. */
function reachesEffect(pack: Pack, stamps: readonly Stamp[]): boolean {
  return stamps.some((stamp) => {
    if (stamp.at !== "lane") return false;
    const rows = glyphOf(pack, stamp.g)?.length ?? 0;
    const dy = stamp.dy ?? 0;
    return rows > 0 && dy <= 4 && dy + rows - 1 >= 0;
  });
}

/** A value per state, compared as is and written out only where it changes. */
type Track = { suffix: string; targets: string; values: (string | number | boolean)[]; write: (value: never) => string };

function boxTransform(state: State): string {
  const by = state.by === "peek" ? "calc(var(--peek) * 1px)" : `${state.by}px`;
  if (state.bx === 0 && state.by === 0 && state.rot === 0 && !state.flip) return "none";
  let transform = `translate(${state.bx}px, ${by})`;
  if (state.rot !== 0 || state.flip) {
    transform += ` translate(6px, 6px)${state.rot !== 0 ? ` rotate(${state.rot}deg)` : ""}${state.flip ? " scaleX(-1)" : ""} translate(-6px, -6px)`;
  }
  return transform;
}

function actorTransform(state: State): string {
  return state.x === 0 && state.y === 0 ? "none" : `translate(calc(${state.x} * var(--cell)), calc(${state.y} * var(--cell)))`;
}

const transform = (value: string) => `transform: ${value}`;
const opacity = (value: number) => `opacity: ${value}`;
const shown = (on: boolean) => (on ? "opacity: 1" : "opacity: 0");

function tracksOf(states: State[], layers: LayerTable, used: number[][]): Track[] {
  const tracks: Track[] = [];
  const add = <V extends string | number | boolean>(suffix: string, targets: string, values: V[], write: (value: V) => string) => {
    const rest = values[values.length - 1];
    if (values.some((value) => value !== rest)) tracks.push({ suffix, targets, values, write: write as (value: never) => string });
  };
  add("a", ".manim", states.map(actorTransform), transform);
  add("b", ".mbody, .mfree", states.map(boxTransform), transform);
  for (let k = 0; k < layers.layers.length; k++) add(String(k), `.ml${k}`, used.map((numbers) => numbers.includes(k)), shown);
  add("pe", ".mpe", states.map((state) => state.eyes === "base"), shown);
  add("mo", ".mo", states.map((state) => state.mouth === "base"), shown);
  add("bb", ".mbb", states.map((state) => state.body === "base"), shown);
  add("f", ".mb", states.map((state) => state.fade), opacity);
  for (const slot of ["head", "face"] as const) {
    add(`w-${slot}`, `.macc-${slot}`, states.map((state) => !state.fx.some((stamp) => stamp.wear === slot)), shown);
  }
  return tracks;
}

function keyframes(name: string, times: number[], duration: number, track: Track): string {
  const { values, write } = track;
  let frames = "";
  const last = values.length - 1;
  for (let i = 0; i <= last; i++) {
    if (i === 0 || i === last || values[i] !== values[i - 1]) frames += ` ${percentOf(times[i], duration)}% { ${write(values[i] as never)}; }`;
  }
  return `@keyframes ${name} {${frames} }`;
}

function styleOf(entry: MoveEntry, compiled: Omit<CompiledMove, "css">, times: number[], tracks: Track[], still: State): string {
  const { class: cls, duration, layers } = compiled;
  const playing = `.msprite.acting.${cls}:not(.mcalm)`;
  const calm = `.msprite.acting.${cls}.mcalm`;
  const rules: string[] = [];
  for (const track of tracks) {
    const name = `${cls}-${track.suffix}`;
    rules.push(keyframes(name, times, duration, track));
    const targets = track.targets.split(", ").map((target) => `${playing} ${target}`).join(", ");
    rules.push(`${targets} { animation: ${name} ${duration}ms step-end var(--mit, 1) both; }`);
  }
  if (compiled.hidesEffect) rules.push(`${playing} .mfx { visibility: hidden; }`);
  if (still.eyes !== "base") rules.push(`${calm} .mpe { opacity: 0; }`);
  if (still.mouth !== "base") rules.push(`${calm} .mo { opacity: 0; }`);
  if (still.body !== "base") rules.push(`${calm} .mbb { opacity: 0; }`);
  if (still.fade !== 1) rules.push(`${calm} .mb { opacity: ${still.fade}; }`);
  for (const slot of new Set(still.fx.flatMap((stamp) => (stamp.wear ? [stamp.wear] : [])))) {
    rules.push(`${calm} .macc-${slot} { opacity: 0; }`);
  }
  if (reachesEffect(entry.pack, still.fx)) rules.push(`${calm} .mfx { visibility: hidden; }`);
  layers.forEach((layer, k) => {
    const vu = layer.kind === "stamp" ? (layer.stamp.vu ?? 0) : 0;
    if (vu === 0) return;
    const below = Array.from({ length: vu }, (_, step) => `.msprite.acting.${cls}[data-lv="${step}"] .ml${k}`);
    rules.push(`${below.join(", ")} { visibility: hidden; }`);
  });
  const tint = entry.move.tint === undefined ? undefined : entry.pack.tints[entry.move.tint];
  if (tint) {
    const colours = Object.entries(tint).map(([code, colour]) => `--m-${code}: ${colour};`);
    rules.push(`.msprite.acting.${cls}:not(.asleep) { ${colours.join(" ")} }`);
  }
  return rules.join("\n");
}

function compile(entry: MoveEntry): CompiledMove {
  const { move, pack } = entry;
  const { times, states } = timeline(move);
  const table = new LayerTable(pack);
  const used = states.map((state) => table.of(state));
  const stillState = withFrame(REST, move.still);
  const still = table.of(stillState);
  const animated = [...new Set(used.flat())].sort((a, b) => a - b);
  const compiled: Omit<CompiledMove, "css"> = {
    id: move.id,
    class: moveClass(entry),
    duration: move.dur,
    layers: table.layers,
    animated,
    still,
    ownsEyes: states.some((state) => state.eyes !== "base"),
    ownsMouth: states.some((state) => state.mouth !== "base"),
    hidesEffect: states.some((state) => reachesEffect(pack, state.fx)),
    followsLevel: table.layers.some((layer) => layer.kind === "stamp" && layer.stamp.vu !== undefined),
    move,
    pack,
  };
  return { ...compiled, css: styleOf(entry, compiled, times, tracksOf(states, table, used), stillState) };
}

const COMPILED = new Map<string, CompiledMove | null>();

/** Compiled on first use, then kept; an unknown id compiles to nothing. */
export function compiledMove(id: string): CompiledMove | null {
  let compiled = COMPILED.get(id);
  if (compiled === undefined) {
    const entry = moveEntry(id);
    compiled = entry ? compile(entry) : null;
    COMPILED.set(id, compiled);
  }
  return compiled;
}

/** Adds the move's style to the page once, as one style element marked with its class. */
export function insertMoveStyle(compiled: CompiledMove, doc: Document = document): void {
  if (doc.head.querySelector(`style[data-move="${compiled.class}"]`)) return;
  const style = doc.createElement("style");
  style.dataset.move = compiled.class;
  style.textContent = compiled.css;
  doc.head.append(style);
}
