import { describe, expect, it } from "vitest";
import { nextChoice } from "./ChoiceGroup";
import { sliderFill } from "./SliderRow";
import { placeTooltip } from "./tooltipPlacement";

const viewport = { width: 600, height: 400 };
const icon = (left: number, top: number) => ({ left, top, width: 14, height: 14 });

describe("info tooltip placement", () => {
  it("flips when there is no room, keeps 12 px from the sides and points its arrow at the icon", () => {
    const rows: { name: string; at: [number, number]; asked: "top" | "bottom"; height?: number; expected: object }[] = [
      { name: "room above", at: [293, 200], asked: "top", height: 50, expected: { side: "top", top: 142, left: 200, arrowLeft: 100 } },
      { name: "near the top edge", at: [293, 30], asked: "top", height: 50, expected: { side: "bottom", top: 52 } },
      { name: "unmeasured uses 60 px", at: [293, 79], asked: "top", expected: { side: "bottom", top: 101 } },
      { name: "exactly 12 px to spare", at: [293, 80], asked: "top", expected: { side: "top", top: 12 } },
      { name: "room below", at: [293, 100], asked: "bottom", height: 50, expected: { side: "bottom", top: 122 } },
      { name: "near the bottom edge", at: [293, 350], asked: "bottom", height: 50, expected: { side: "top", top: 292 } },
      { name: "near the right edge", at: [580, 200], asked: "top", height: 50, expected: { left: 388, arrowLeft: 188 } },
      { name: "near the left edge", at: [2, 200], asked: "top", height: 50, expected: { left: 12, arrowLeft: 12 } },
    ];
    for (const row of rows) {
      expect(placeTooltip(icon(...row.at), row.asked, row.height, viewport), row.name).toMatchObject(row.expected);
    }
  });
});

describe("choice group keys", () => {
  it("moves with the arrows and wraps at both ends", () => {
    const rows: [string, number, number | null][] = [
      ["ArrowRight", 0, 1],
      ["ArrowDown", 2, 0],
      ["ArrowLeft", 0, 2],
      ["ArrowUp", 1, 0],
      ["Enter", 1, null],
    ];
    for (const [key, from, to] of rows) {
      expect(nextChoice(key, from, 3), `${key} from ${from}`).toBe(to);
    }
  });
});

describe("slider fill", () => {
  it("fills the track in proportion to the value", () => {
    expect(sliderFill(0.5, 0, 1)).toBe(50);
    expect(sliderFill(150, 100, 300)).toBe(25);
    expect(sliderFill(2, 0, 1)).toBe(100);
    expect(sliderFill(1, 1, 1)).toBe(0);
  });
});
