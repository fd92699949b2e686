// The Home page's history as the real GTK shell renders it from a real history database.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

const MARKUP = "<b>ตัวหนา</b> & <i>เอียง</i>";

// The history database as the app writes it, with two rows of today.
function historyDatabase(appData: string): void {
  const now = Math.floor(Date.now() / 1000);
  const quote = (text: string) => `'${text.replaceAll("'", "''")}'`;
  const rows = [
    [now - 60, "นัดประชุมพรุ่งนี้บ่ายสอง", "NULL"],
    [now - 30, MARKUP, "NULL"],
  ];
  const sql = [
    "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, transcription_text TEXT NOT NULL, post_processed_text TEXT, post_process_prompt TEXT, post_process_requested BOOLEAN NOT NULL DEFAULT 0);",
    ...rows.map(([at, text, polished], i) => `INSERT INTO transcription_history (file_name, timestamp, title, transcription_text, post_processed_text) VALUES ('mirn-${i}.wav', ${at}, '', ${quote(String(text))}, ${polished});`),
    "PRAGMA user_version = 4;",
  ].join("\n");
  execFileSync("sqlite3", [join(appData, "history.db")], { input: sql });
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
