// What both import panels share: the size check in UTF-8 bytes, the byte-order mark a
// spreadsheet may leave, and the two-cell CSV table with its header.
import { parseCsv } from "./csv";

export function utf8Bytes(text: string): number {
  return new TextEncoder().encode(text).length;
}

export function withoutBom(text: string): string {
  return text.startsWith("\uFEFF") ? text.slice(1) : text;
}

/** JSON's own value, or `undefined` when the text is not JSON. */
export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The rows below a header of exactly the two named cells (trimmed, any case), or nothing. */
export function twoColumnCsv(text: string, header: readonly [string, string]): [string, string][] | null {
  const read = parseCsv(text);
  if (!read.ok || read.rows.length === 0) {
    return null;
  }
  const [first, ...rest] = read.rows;
  const matches = first.length === 2 && first.every((cell, i) => cell.trim().toLowerCase() === header[i]);
  if (!matches || rest.some((row) => row.length !== 2)) {
    return null;
  }
  return rest as [string, string][];
}

/** A backup or export: the format's name and version above the list, two-space indented. */
export function formatFile(format: string, field: string, list: unknown[]): string {
  return JSON.stringify({ format, version: 1, [field]: list }, null, 2);
}

/** The listed value of a file written by `formatFile` or a bare list; `null` for another object. */
export function listOf(value: unknown, format: string, field: string): { list: unknown } | null {
  if (!isRecord(value)) {
    return { list: value };
  }
  return value.format === format && value.version === 1 ? { list: value[field] } : null;
}
