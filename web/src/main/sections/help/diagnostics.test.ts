import { describe, expect, it } from "vitest";
import { diagnosticsText, petReason, recoverySummary } from "./diagnostics";

describe("the diagnostics record", () => {
  it("reduces the pet status to one known reason", () => {
    const rows: [string, unknown, string][] = [
      ["no status", undefined, "loading"],
      ["not supported", { supported: false, hidden: "call" }, "unsupported"],
      ["not available", { supported: true, available: false }, "unavailable"],
      ["managed off", { supported: true, off: "mdm", hidden: "call" }, "mdm"],
      ["hidden for a call", { supported: true, off: null, hidden: "call" }, "call"],
      ["hidden from the menu bar", { supported: true, off: null, hidden: "tray" }, "ready"],
      ["out", { supported: true, off: null, hidden: null }, "ready"],
    ];
    for (const [name, status, reason] of rows) {
      expect(petReason(status), name).toBe(reason);
    }
  });

  it("summarises the retry queue, counting only entries that are objects", () => {
    expect(recoverySummary("not a list", 1000)).toBeNull();
    expect(recoverySummary([], 1000)).toEqual({ items: 0, inFlight: 0, failed: 0, otherError: 0, maxAttempts: 0, oldestMinutes: null });
    // A clock behind the entry never gives a negative age.
    expect(recoverySummary([{ recorded_at: 2000, attempts: -1, last_error: "recording" }, null], 1000)).toEqual({
      items: 1,
      inFlight: 1,
      failed: 0,
      otherError: 0,
      maxAttempts: 0,
      oldestMinutes: 0,
    });
  });

  it("names a version, platform or OS it cannot vouch for as unknown, and a missing report as null", () => {
    const record = JSON.parse(
      diagnosticsText({
        version: "",
        platform: "ios",
        osVersion: "14.5 beta",
        online: undefined,
        permissions: undefined,
        petStatus: { supported: true, hidden: "someone's name" },
        retryQueue: undefined,
        nowSeconds: 0,
      }),
    ) as Record<string, unknown>;
    expect(record).toEqual({
      schema: 1,
      app: "mirn",
      version: "unknown",
      platform: "unknown",
      osMajor: "unknown",
      microphone: "unknown",
      accessibility: null,
      hotkeyReady: null,
      deviceOnlineHint: null,
      recovery: null,
      petReason: "unknown",
    });
  });
});
