// The small CSV reader of the import panels: quoted cells may hold commas, quotes and line
// breaks; anything a spreadsheet would not have written is refused rather than guessed.
export type CsvRead = { ok: true; rows: string[][] } | { ok: false; code: "format" };

const FORMAT: CsvRead = { ok: false, code: "format" };

export function parseCsv(text: string): CsvRead {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let quoted = false;
  let closed = false;
  const endCell = () => {
    row.push(cell);
    cell = "";
    closed = false;
  };
  const endRow = () => {
    endCell();
    if (row.some((value) => value.trim() !== "")) {
      rows.push(row);
    }
    row = [];
  };
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else if (c === '"') {
        quoted = false;
        closed = true;
      } else {
        cell += c;
      }
    } else if (c === '"') {
      if (cell !== "" || closed) {
        return FORMAT;
      }
      quoted = true;
    } else if (c === ",") {
      endCell();
    } else if (c === "\n" || c === "\r") {
      if (c === "\r" && text[i + 1] === "\n") {
        i += 1;
      }
      endRow();
    } else if (closed) {
      return FORMAT;
    } else {
      cell += c;
    }
  }
  if (quoted) {
    return FORMAT;
  }
  endRow();
  return { ok: true, rows };
}
