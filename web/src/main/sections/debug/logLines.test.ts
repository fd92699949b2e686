import { describe, expect, it } from "vitest";
import { clockTime, copyText, levelTag, pushCapped, type LogLine } from "./logLines";

const line = (id: number, level = 3): LogLine => ({ id, level, time: "09:05:07", message: `m${id}` });

describe("live log lines", () => {
  it("tags each level and reads the time with two digits each", () => {
    expect([1, 2, 3, 4, 5, 0, 6].map(levelTag)).toEqual(["TRACE", "DEBUG", "INFO", "WARN", "ERROR", "LOG", "LOG"]);
    expect(clockTime(new Date(2026, 0, 15, 9, 5, 7))).toBe("09:05:07");
  });

  it("keeps the newest thousand", () => {
    const lines: LogLine[] = [];
    pushCapped(lines, Array.from({ length: 600 }, (_, i) => line(i)));
    pushCapped(lines, Array.from({ length: 900 }, (_, i) => line(600 + i)));
    expect(lines).toHaveLength(1000);
    expect([lines[0].id, lines[999].id]).toEqual([500, 1499]);
  });

  it("copies time, tag and message", () => {
    expect(copyText([line(1, 4), line(2, 1)])).toBe("09:05:07 WARN m1\n09:05:07 TRACE m2");
  });
});
