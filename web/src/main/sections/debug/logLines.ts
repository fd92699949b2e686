export const MAX_LINES = 1000;

export interface LogLine {
  id: number;
  level: number;
  time: string;
  message: string;
}

const TAGS: Record<number, string> = { 1: "TRACE", 2: "DEBUG", 3: "INFO", 4: "WARN", 5: "ERROR" };

export function levelTag(level: number): string {
  return TAGS[level] ?? "LOG";
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local time of day as HH:MM:SS. */
export function clockTime(at: Date): string {
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
}

/** Appends in place and keeps only the newest `MAX_LINES`. */
export function pushCapped(lines: LogLine[], added: readonly LogLine[]): void {
  lines.push(...added);
  if (lines.length > MAX_LINES) {
    lines.splice(0, lines.length - MAX_LINES);
  }
}

/** The shown lines as the clipboard gets them: time, tag and message, one per line. */
export function copyText(lines: readonly LogLine[]): string {
  return lines.map((line) => `${line.time} ${levelTag(line.level)} ${line.message}`).join("\n");
}
