// The editor's forecast of how the service matches a dictation to a snippet: its duplicate
// check and the try field must agree with the service's, so both read one shared table.
const KEPT = /[\p{Alphabetic}\p{N}\u0E00-\u0E7F]/u;

/** Tried in this order; the first that fits is cut each round. */
const POLITE_ENDINGS = ["ครับ", "คับ", "ค่ะ", "คะ", "ค่า", "จ้า", "จ้ะ", "นะ"].map((ending) => [...ending]);

const MIN_KEY = 2;

function cutEnding(key: string[]): boolean {
  for (const ending of POLITE_ENDINGS) {
    const front = key.length - ending.length;
    if (front >= MIN_KEY && ending.every((c, i) => key[front + i] === c)) {
      key.length = front;
      return true;
    }
  }
  return false;
}

export function snippetKey(text: string): string {
  // Lower-cased one character at a time, as the service does: no context rules such as a
  // word-final sigma.
  const key = [...text].filter((c) => KEPT.test(c)).flatMap((c) => [...c.toLowerCase()]);
  while (cutEnding(key)) {
    // each round cuts one ending
  }
  return key.join("");
}
