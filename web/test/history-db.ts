// A history database as the app writes it, made with the sqlite3 program in a data folder
// before the app starts, for tests that run the app's own history against pages.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface SeedRow {
  /** Unix seconds. */
  at: number;
  text: string;
  polished?: string | null;
}

const SCHEMA = [
  "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, transcription_text TEXT NOT NULL, post_processed_text TEXT, post_process_prompt TEXT, post_process_requested BOOLEAN NOT NULL DEFAULT 0);",
  "PRAGMA user_version = 4;",
];

const quote = (text: string) => `'${text.replaceAll("'", "''")}'`;

function run(appData: string, statements: string[]): void {
  mkdirSync(appData, { recursive: true });
  execFileSync("sqlite3", [join(appData, "history.db")], { input: ["BEGIN;", ...SCHEMA, ...statements, "COMMIT;"].join("\n") });
}

/** The rows in the order given, so a later one has the larger id. */
export function writeHistory(appData: string, rows: readonly SeedRow[]): void {
  run(
    appData,
    rows.map(
      (row, i) =>
        "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text, post_processed_text) " +
        `VALUES ('mirn-${i}.wav', ${Math.floor(row.at)}, '', ${quote(row.text)}, ${row.polished == null ? "NULL" : quote(row.polished)});`,
    ),
  );
}

/** `count` rows of Thai text, one a minute up to `newestAt` (Unix seconds). */
export function writeLongHistory(appData: string, count: number, newestAt: number): void {
  run(appData, [
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) ` +
      "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text) " +
      `SELECT 'mirn-' || i || '.wav', ${Math.floor(newestAt)} - (${count} - i) * 60, '', ` +
      "'ข้อความที่พูดไว้ลำดับที่ ' || i || ' นัดประชุมทีมขายเรื่องงบประมาณไตรมาสหน้า' FROM n;",
  ]);
}

/**
 * The stored settings of a user past the welcome who keeps every dictation: the rows of a
 * test dated on the page's clock are never old enough for the app's clean-up to take.
 */
export function keepEveryRow(appData: string): void {
  mkdirSync(appData, { recursive: true });
  const settings = { settings_schema_version: 5, onboarding_completed: true, recording_retention_period: "never" };
  writeFileSync(join(appData, "settings_store.json"), JSON.stringify({ settings }));
}
