// The Home page's history as the real GTK shell renders it from a real history database.
import { afterAll, beforeAll, expect, it } from "vitest";
import { writeHistory } from "../history-db";
import { DesktopShell } from "../shell";

const MARKUP = "<b>ตัวหนา</b> & <i>เอียง</i>";

// Two rows of today.
function historyDatabase(appData: string): void {
  const now = Math.floor(Date.now() / 1000);
  writeHistory(appData, [
    { at: now - 60, text: "นัดประชุมพรุ่งนี้บ่ายสอง" },
    { at: now - 30, text: MARKUP },
  ]);
}

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th", history_enabled: true }, prepare: historyDatabase });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

it("lists today's dictations from the history database in WebKitGTK, markup as text", async () => {
  await shell.openSection("home");
  const shown = await shell.script<{ texts: string[]; markup: number; title: string; year: boolean }>(`
    await until(() => document.querySelectorAll(".history-row-text").length === 2);
    const rows = [...document.querySelectorAll(".history-row")];
    return {
      texts: rows.map((row) => row.querySelector(".history-row-text").textContent),
      markup: document.querySelectorAll(".history-row-text b, .history-row-text i").length,
      title: document.querySelector(".home-history-title").textContent,
      year: rows.every((row) => row.querySelector(".history-row-time").textContent.includes(String(new Date().getFullYear() + 543))),
    };`);
  expect(shown).toEqual({ texts: [MARKUP, "นัดประชุมพรุ่งนี้บ่ายสอง"], markup: 0, title: "วันนี้", year: true });
}, 180_000);
