import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountStatus } from "../../shared/ipc/types";
import { AccountHolder } from "./account";

const signedOut: AccountStatus = { me: null, online: true };
const offline: AccountStatus = { me: null, online: false };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function holder(answers: (() => Promise<AccountStatus>)[], random = 0.5) {
  const fetch = vi.fn(() => answers.shift()!());
  return { holder: new AccountHolder({ fetch, random: () => random }), fetch };
}

describe("account status holder", () => {
  it("refreshes every 9 to 11 minutes while started, and stops with the last stop", async () => {
    for (const [random, minutes] of [
      [0, 9],
      [0.5, 10],
      [0.999999, 11],
    ] as const) {
      const { holder: h, fetch } = holder(Array(5).fill(() => Promise.resolve(signedOut)), random);
      const stopA = h.start();
      const stopB = h.start();
      await vi.advanceTimersByTimeAsync(0);
      expect(fetch).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(minutes * 60_000 - 1_000);
      expect(fetch, `${random}`).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(fetch, `${random}`).toHaveBeenCalledTimes(2);
      stopA();
      stopA();
      await vi.advanceTimersByTimeAsync(minutes * 60_000);
      expect(fetch).toHaveBeenCalledTimes(3);
      stopB();
      await vi.advanceTimersByTimeAsync(30 * 60_000);
      expect(fetch).toHaveBeenCalledTimes(3);
    }
  });

  it("shares a fetch under way, drops an answer overtaken by setStatus, and keeps the old status on failure", async () => {
    let release: (status: AccountStatus) => void = () => undefined;
    const { holder: h, fetch } = holder([
      () => new Promise((done) => (release = done)),
      () => Promise.reject(new Error("offline")),
    ]);
    const first = h.refresh();
    const second = h.refresh();
    expect(second).toBe(first);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(1);
    h.setStatus(offline);
    release(signedOut);
    await first;
    expect(h.status).toEqual(offline);
    await h.refresh();
    expect(h.status).toEqual(offline);
  });

  it("reloads with a fetch of its own, dropping the one under way, and rejects when it fails", async () => {
    let releaseOld: (status: AccountStatus) => void = () => undefined;
    const { holder: h, fetch } = holder([
      () => new Promise((done) => (releaseOld = done)),
      () => Promise.resolve(offline),
      () => Promise.reject(new Error("offline")),
    ]);
    const older = h.refresh();
    await vi.advanceTimersByTimeAsync(0);
    await h.reload();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(h.status).toEqual(offline);
    releaseOld(signedOut);
    await older;
    expect(h.status).toEqual(offline);
    await expect(h.reload()).rejects.toThrow("offline");
    expect(h.status).toEqual(offline);
  });
});
