// What the move benchmark runs inside Chromium; never shipped.
import { ALL_MOVES } from "../../src/shared/mascot/moves/catalogue";
import { compiledMove, insertMoveStyle } from "../../src/shared/mascot/moves/compile";
import { MoveDirector, type DirectorClock } from "../../src/shared/mascot/moves/director";

/** Virtual time, so the director's timers fire between the steps being measured. */
class StepClock implements DirectorClock {
  time = 0;
  private timers = new Map<number, { at: number; run: () => void }>();
  private next = 1;
  now = () => this.time;
  random = () => Math.random();
  setTimer = (run: () => void, ms: number) => {
    this.timers.set(this.next, { at: this.time + ms, run });
    return this.next++;
  };
  clearTimer = (handle: unknown) => {
    this.timers.delete(handle as number);
  };
  advance(ms: number): void {
    this.time += ms;
    for (const [id, timer] of this.timers) {
      if (timer.at > this.time) continue;
      this.timers.delete(id);
      timer.run();
    }
  }
}

/** Compiling every move, then adding every move's style to the page (ms each). */
function compileAll(): [compile: number, insert: number] {
  const started = performance.now();
  const compiled = ALL_MOVES.map((move) => compiledMove(move.id)!);
  const done = performance.now();
  for (const move of compiled) insertMoveStyle(move);
  // Reading a style makes the page parse the new sheets now rather than at the next frame.
  const parsed = getComputedStyle(document.body).color !== "";
  return [done - started, parsed ? performance.now() - done : Number.NaN];
}

/** Mean ms of one mic-level step: the clock moves 32 ms and the director hears the level. */
function directorStep(steps: number): number {
  const clock = new StepClock();
  const director = new MoveDirector(clock);
  director.show({ base: "mic", mood: "wild", reduced: false, days: 9, seen: [], firstOfDay: false, hour: 10, month: 2, day: 14 });
  director.setScene("listen");
  const started = performance.now();
  for (let i = 0; i < steps; i++) {
    clock.advance(32);
    director.level(i % 120 < 70 ? 0.35 : 0.02);
  }
  return (performance.now() - started) / steps;
}

(window as unknown as { __moveBench: unknown }).__moveBench = { compileAll, directorStep };
