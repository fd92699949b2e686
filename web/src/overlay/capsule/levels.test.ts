import { describe, expect, it } from "vitest";
import { LevelMeter } from "./levels";

describe("the level meter", () => {
  it("smooths each band, draws the nine lowest and talks with the loudest of them", () => {
    const meter = new LevelMeter();
    let changes = 0;
    meter.subscribe(() => (changes += 1));
    const rows: { levels: unknown; bars: number[]; voice: number; mouth: string }[] = [
      { levels: Array(16).fill(1), bars: Array(9).fill(0.3), voice: 0.3, mouth: "open" },
      { levels: Array(16).fill(1), bars: Array(9).fill(0.51), voice: 0.51, mouth: "wide" },
      // Missing, unusable and non-array payloads count as silence.
      { levels: [0, "1", null, Number.NaN], bars: Array(9).fill(0.357), voice: 0.357, mouth: "wide" },
      { levels: null, bars: Array(9).fill(0.2499), voice: 0.2499, mouth: "open" },
    ];
    for (const row of rows) {
      expect(meter.push(row.levels)).toBeCloseTo(row.voice, 6);
      expect([...meter.bars].map((v) => Number(v.toFixed(4)))).toEqual(row.bars);
      expect(meter.mouth).toBe(row.mouth);
    }
    // Bands above the ninth are smoothed but never drawn nor heard.
    meter.reset();
    const loudTop = Array.from({ length: 16 }, (_, band) => (band >= 9 ? 1 : 0));
    expect(meter.push(loudTop)).toBe(0);
    expect(meter.mouth).toBe("closed");
    expect(changes).toBe(rows.length + 2);
  });
});
