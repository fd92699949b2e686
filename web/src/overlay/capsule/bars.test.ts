import { describe, expect, it } from "vitest";
import { barGap, barHeight } from "./bars";

describe("the level bars", () => {
  it("stand their ends in by whole device pixels, as near the exact height as they can", () => {
    const rows = [
      { height: 15, zoom: 1.3, ratio: 1 },
      { height: 14.2, zoom: 1.3, ratio: 2 },
      { height: 3, zoom: 1.3, ratio: 1.25 },
      { height: 18, zoom: 1, ratio: 1 },
      { height: 6, zoom: 1, ratio: 1.5 },
    ];
    for (const { height, zoom, ratio } of rows) {
      const device = barGap(height, zoom, ratio) * zoom * ratio;
      const exact = ((18 - height) / 2) * zoom * ratio;
      expect(Math.abs(device - Math.round(device)), `${height} px`).toBeLessThan(1e-9);
      expect(Math.abs(device - exact), `${height} px`).toBeLessThanOrEqual(0.5);
    }
  });

  it("keeps the drawn heights between 3 and 18 px, in cells of 3 beside a pixel-art buddy", () => {
    expect([0, 1, 2].map((level) => barHeight(level, false))).toEqual([3, 18, 18]);
    // A level drawn 10.5 px high alone is 12 px beside the buddy.
    const level = 0.5 ** (1 / 0.7);
    expect([barHeight(level, false), barHeight(level, true)]).toEqual([10.5, 12]);
  });
});
