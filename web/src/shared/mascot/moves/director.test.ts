import { describe, expect, it } from "vitest";
import { moveEntry } from "./catalogue";
import { MoveDirector, type DirectorClock, type ShowContext } from "./director";
import type { Move, PlayingMove } from "./types";

/** A page clock under the test's hand: time moves only when told, timers fire in order. */
class FakeClock implements DirectorClock {
  time = 0;
  private next = 1;
  private timers: { id: number; at: number; run: () => void }[] = [];
  private state: number;

  constructor(seed: number) {
    this.state = seed >>> 0;
  }

  now = () => this.time;

  // mulberry32: the same seed gives the same run.
  random = () => {
    this.state = (this.state + 0x6d2b79f5) >>> 0;
    let t = this.state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };

  setTimer = (run: () => void, ms: number) => {
    const id = this.next++;
    this.timers.push({ id, at: this.time + ms, run });
    return id;
  };

  clearTimer = (handle: unknown) => {
    this.timers = this.timers.filter((timer) => timer.id !== handle);
  };

  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((timer) => timer !== due);
      this.time = due.at;
      due.run();
    }
    this.time = end;
  }
}

const CONTEXT: ShowContext = {
  base: "mic", mood: "normal", reduced: false, days: 5, seen: [], firstOfDay: false, hour: 10, month: 3, day: 12,
};

function setUp(context: Partial<ShowContext> = {}, seed = 7) {
  const clock = new FakeClock(seed);
  const director = new MoveDirector(clock);
  const played: PlayingMove[] = [];
  director.subscribe(() => {
    if (director.output) played.push(director.output);
  });
  director.show({ ...CONTEXT, ...context });
  return { clock, director, played };
}

const moveOf = (id: string): Move => moveEntry(id)!.move;

/** Listens for `ms` with the voice at `level(t)` every 100 ms. */
function listen(clock: FakeClock, director: MoveDirector, ms: number, level: (t: number) => number): void {
  for (let t = 0; t < ms; t += 100) {
    director.level(level(t));
    clock.advance(100);
  }
}

/** One cheer per show, `shows` times, returning the ids. */
function cheers(context: Partial<ShowContext>, shows: number, seed = 3, info = {}): string[] {
  const { director, played } = setUp(context, seed);
  for (let i = 0; i < shows; i++) {
    director.show({ ...CONTEXT, ...context });
    director.setScene("cheer", info);
  }
  return played.map((move) => move.id);
}

describe("day gates and tiers", () => {
  const tiers = (ids: string[]) => new Set(ids.map((id) => moveOf(id).tier));
  const rows: [string, number, string[], string[]][] = [
    ["day 1: common and uncommon only", 1, ["C", "U"], ["R", "L"]],
    ["day 2: rare moves appear, no legendary", 2, ["C", "U", "R"], ["L"]],
    ["day 3: legendary moves too", 3, ["C", "U", "R", "L"], []],
  ];
  it.each(rows)("%s", (_, days, present, absent) => {
    const seen = tiers(cheers({ days }, 400));
    for (const tier of present) expect(seen, tier).toContain(tier);
    for (const tier of absent) expect(seen, tier).not.toContain(tier);
  });

  it("plays no wake move on the first day, and wakes about as often as the mood says later", () => {
    const woken = (days: number) => {
      const { director, played } = setUp({ days });
      for (let i = 0; i < 200; i++) {
        director.show({ ...CONTEXT, days });
        director.setScene("wake");
      }
      return played.length;
    };
    expect(woken(1)).toBe(0);
    expect(woken(2)).toBeGreaterThan(70);
    expect(woken(2)).toBeLessThan(130);
  });

  it("brings a legendary move on day 3 once, unless the day's first cheer has hello moves", () => {
    const { director, played } = setUp({ days: 3 });
    director.setScene("cheer");
    expect(moveOf(played[0].id).tier).toBe("L");
    director.show({ ...CONTEXT, days: 3 });
    director.setScene("cheer");
    expect(moveOf(played[1].id).tier).not.toBe("L");

    const morning = setUp({ days: 3, firstOfDay: true });
    morning.director.setScene("cheer");
    expect(moveOf(morning.played[0].id).tags).toContain("hello");
    morning.director.show({ ...CONTEXT, days: 3, firstOfDay: true });
    morning.director.setScene("cheer");
    expect(moveOf(morning.played[1].id).tier).toBe("L");
  });

  it("does not force a legendary move of a theme already seen", () => {
    const ids = cheers({ days: 3, seen: ["rocket"] }, 1);
    expect(moveOf(ids[0]).tier).not.toBe("L");
  });

  it("waits 25 picks after a legendary move before the next", () => {
    const ids = cheers({ days: 9 }, 600);
    const legendary = ids.flatMap((id, i) => (moveOf(id).tier === "L" ? [i] : []));
    expect(legendary.length).toBeGreaterThan(1);
    for (let i = 1; i < legendary.length; i++) expect(legendary[i] - legendary[i - 1]).toBeGreaterThan(25);
  });
});

describe("choosing among candidates", () => {
  it("never picks the same move twice in a row while another exists", () => {
    const ids = cheers({}, 300);
    for (let i = 1; i < ids.length; i++) expect(ids[i], String(i)).not.toBe(ids[i - 1]);
    expect(cheers({}, 6, 3, { feature: "snippet" })).toEqual(
      expect.arrayContaining(["snip-unfold", "snip-stamp"]),
    );
    const snippets = cheers({}, 6, 3, { feature: "snippet" });
    expect(new Set(snippets)).toEqual(new Set(["snip-unfold", "snip-stamp"]));
    for (let i = 1; i < snippets.length; i++) expect(snippets[i]).not.toBe(snippets[i - 1]);
  });

  it("plays only moves of the notice's kind, and nothing for a notice without one", () => {
    const huh = cheersOf("notice", { notice: "huh" }, 40);
    expect(new Set(huh.map((id) => moveOf(id).gate?.notice))).toEqual(new Set(["huh"]));
    expect(cheersOf("notice", {}, 10)).toEqual([]);
  });

  it("favours a festival's moves on its days, over the new year too", () => {
    // The first cheer of a fresh director, so that no recent move is held back.
    const share = (month: number, day: number, tag: string) => {
      const ids = Array.from({ length: 400 }, (_, seed) => cheers({ days: 2, month, day }, 1, seed + 1)[0]);
      return ids.filter((id) => moveOf(id).tags?.includes(tag)).length / ids.length;
    };
    expect(share(2, 14, "love")).toBeGreaterThan(1.5 * share(3, 12, "love"));
    expect(share(1, 1, "party")).toBeGreaterThan(1.5 * share(1, 2, "party"));
  });

  it("gives an unseen move a better chance the first time in a show", () => {
    const cheerIds = [...new Set(cheers({}, 300))];
    const firstPicks = (seen: string[]) =>
      Array.from({ length: 300 }, (_, seed) => cheers({ seen }, 1, seed + 1)[0]).filter((id) => id === "wai").length;
    const others = cheerIds.filter((id) => id !== "wai");
    expect(firstPicks(others)).toBeGreaterThan(2 * firstPicks(cheerIds));
  });
});

function cheersOf(scene: "notice" | "cheer", info: object, shows: number): string[] {
  const { director, played } = setUp();
  for (let i = 0; i < shows; i++) {
    director.show(CONTEXT);
    director.setScene(scene, info);
  }
  return played.map((move) => move.id);
}

describe("listening", () => {
  const speaking = () => 0.2;

  it("waits the mood's first range, then plays listen moves of energy 1 while speaking calmly", () => {
    const { clock, director, played } = setUp({ mood: "calm", base: "cat" });
    director.setScene("listen");
    listen(clock, director, 1900, speaking);
    expect(played).toHaveLength(0);
    listen(clock, director, 60_000, speaking);
    expect(played.length).toBeGreaterThan(3);
    for (const move of played) expect(moveOf(move.id).energy, move.id).toBe(1);
    expect(played.every((move) => moveOf(move.id).scenes.includes("listen"))).toBe(true);
  });

  it("brings livelier moves into pauses in the wild mood than in the calm one", () => {
    const livelyShare = (mood: "calm" | "wild") => {
      const energies = [0, 0, 0];
      for (let seed = 1; seed <= 40; seed++) {
        const { clock, director, played } = setUp({ mood, base: "custom" }, seed);
        director.setScene("listen");
        // Talk a little, then pause; the first pick of a listening is always calm.
        listen(clock, director, 60_000, (t) => (t % 1500 < 400 ? 0.2 : 0));
        for (const move of played.slice(1)) energies[moveOf(move.id).energy - 1] += 1;
      }
      return (energies[1] + energies[2]) / (energies[0] + energies[1] + energies[2]);
    };
    expect(livelyShare("wild")).toBeGreaterThan(1.5 * livelyShare("calm"));
  });

  it("after 90 s of listening plays only energy-1 moves, with longer gaps", () => {
    const { clock, director, played } = setUp({ mood: "wild", base: "mic" }, 11);
    director.setScene("listen");
    listen(clock, director, 90_000, (t) => (t % 3000 < 2000 ? 0.25 : 0));
    const early = played.length;
    listen(clock, director, 90_000, (t) => (t % 3000 < 2000 ? 0.25 : 0));
    const late = played.slice(early);
    expect(late.length).toBeGreaterThan(0);
    expect(late.length).toBeLessThan(early);
    for (const move of late) expect(moveOf(move.id).energy, move.id).toBe(1);
  });

  it("stops a hush move when the voice comes back", () => {
    const { clock, director } = setUp({ mood: "wild", base: "mic" }, 5);
    director.setScene("listen");
    let hushMove: PlayingMove | null = null;
    for (let i = 0; i < 600 && !hushMove; i++) {
      clock.advance(100);
      const out = director.output;
      if (out && !moveOf(out.id).scenes.includes("listen")) hushMove = out;
    }
    expect(hushMove).not.toBeNull();
    director.level(0.3);
    expect(director.output).toBeNull();
  });
});

describe("reduced motion", () => {
  it("shows still frames for at most 1.5 s, 8 s apart, without wakes, bursts or a think swap", () => {
    const { clock, director, played } = setUp({ reduced: true, mood: "wild" });
    director.setScene("wake");
    expect(played).toHaveLength(0);
    director.setScene("listen");
    const starts: number[] = [];
    const ends: number[] = [];
    director.subscribe(() => (director.output ? starts : ends).push(clock.time));
    listen(clock, director, 120_000, (t) => (t % 5000 < 1000 ? 0.2 : 0));
    expect(played.length).toBeGreaterThan(3);
    expect(played.every((move) => move.calm && !move.loop)).toBe(true);
    for (const move of played) expect(moveOf(move.id).calm, move.id).not.toBe(false);
    starts.forEach((start, i) => expect(ends[i] - start).toBeLessThanOrEqual(1500));
    for (let i = 1; i < starts.length; i++) expect(starts[i] - ends[i - 1]).toBeGreaterThanOrEqual(8000);

    const count = played.length;
    director.setScene("think");
    clock.advance(20_000);
    expect(played.length).toBe(count + 1);
    expect(director.output).toMatchObject({ calm: true, loop: false });
  });
});

describe("thinking", () => {
  it("loops a think move after the mood's delay and swaps it once for another", () => {
    const { clock, director, played } = setUp({ mood: "normal" });
    director.setScene("think");
    clock.advance(249);
    expect(played).toHaveLength(0);
    clock.advance(1);
    expect(played[0]).toMatchObject({ loop: true, calm: false });
    clock.advance(3000);
    expect(played).toHaveLength(2);
    expect(played[1].id).not.toBe(played[0].id);
    clock.advance(60_000);
    expect(played).toHaveLength(2);
    director.setScene(null);
    expect(director.output).toBeNull();
  });
});

describe("reporting", () => {
  it("hands over the newly seen moves once, in the order they were picked", () => {
    const { director, played } = setUp({ seen: [] });
    for (let i = 0; i < 5; i++) {
      director.show(CONTEXT);
      director.setScene("cheer");
    }
    const fresh = [...new Set(played.map((move) => move.id))];
    expect(director.takeSeen()).toEqual(fresh);
    expect(director.takeSeen()).toEqual([]);
  });

  it("reports a fresh rare move at most three times a day", () => {
    const { director } = setUp({ days: 2 });
    const reports = (day: number) => {
      let count = 0;
      for (let show = 0; show < 300; show++) {
        director.show({ ...CONTEXT, days: 2, day });
        director.setScene("cheer");
        if (director.freshRare()) count += 1;
        // Nothing is recorded, so the rare moves stay new.
        director.takeSeen();
      }
      return count;
    };
    expect([reports(12), reports(12), reports(13)]).toEqual([3, 0, 3]);
  });

  it("replays a move for the move book and ends it, or keeps a looping one", () => {
    const { clock, director } = setUp();
    director.play("nod", { calm: false, loop: false });
    expect(director.output).toMatchObject({ id: "nod", calm: false, loop: false });
    clock.advance(1200);
    expect(director.output).toBeNull();
    director.play("ghost-invisible", { calm: true, loop: false });
    clock.advance(1500);
    expect(director.output).toBeNull();
    director.play("gear", { calm: false, loop: true });
    clock.advance(60_000);
    expect(director.output?.id).toBe("gear");
    director.play("no-such-move", { calm: false, loop: false });
    expect(director.output).toBeNull();
  });
});
