import { afterEach, beforeEach, expect, it, vi } from "vitest";

const download = vi.hoisted(() => vi.fn());
vi.mock("../ipc/commands", () => ({
  commands: {
    petExtrasIndex: () => Promise.resolve({ status: "ok", data: "{}" }),
    petExtrasHave: () => Promise.resolve([]),
    petExtrasDownload: download,
  },
}));

const { downloadChibi } = await import("./extras");

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("asks again for a chibi look that did not download only after a pause that grows, and not after it did", async () => {
  const offline = { status: "error", error: "offline" };
  // [now in ms, the download's answer, downloads asked for by then]
  const steps: [number, unknown, number][] = [
    [0, offline, 1],
    [1_000, offline, 1],
    [30_000, offline, 2],
    [89_999, offline, 2],
    [90_000, offline, 3],
    [209_999, { status: "ok", data: null }, 3],
    [210_000, { status: "ok", data: null }, 4],
    [10_000_000, { status: "ok", data: null }, 4],
  ];
  for (const [now, answer, asked] of steps) {
    vi.setSystemTime(now);
    download.mockResolvedValue(answer);
    await downloadChibi("husky");
    expect(download, `at ${now} ms`).toHaveBeenCalledTimes(asked);
  }
  expect(download).toHaveBeenLastCalledWith("husky", ["sit", "look", "walk", "sleep", "play"].map((pose) => `husky-${pose}~chibi.webp`));
});
