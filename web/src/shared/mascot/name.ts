// The buddy's name: invisible and direction-changing characters are removed so a name can
// neither hide nor reorder the text around it, and it stays short enough for the capsule.

export const NAME_GRAPHEMES = 8;
export const NAME_CODE_POINTS = 32;

type Range = readonly [number, number];

const HIDDEN: readonly Range[] = [
  [0x0000, 0x001f], [0x007f, 0x009f], [0x00ad, 0x00ad], [0x061c, 0x061c], [0x180e, 0x180e], [0x200b, 0x200b],
  [0x200e, 0x200f], [0x202a, 0x202e], [0x2060, 0x2069], [0xfeff, 0xfeff],
];
const JOINERS: readonly Range[] = [[0x200c, 0x200d], [0xfe00, 0xfe0f]];

function within(ranges: readonly Range[], char: string): boolean {
  const point = char.codePointAt(0) ?? 0;
  return ranges.some(([low, high]) => point >= low && point <= high);
}

/** Only white space, joiners and variation selectors: nothing a reader would see. */
function invisible(text: string): boolean {
  return Array.from(text).every((char) => /\s/u.test(char) || within(JOINERS, char));
}

function clusters(text: string): Iterable<string> {
  if (typeof Intl.Segmenter === "function") {
    const segments = new Intl.Segmenter("th", { granularity: "grapheme" }).segment(text);
    return Array.from(segments, (s) => s.segment);
  }
  return Array.from(text);
}

export function sanitizeName(text: string, trim = true): string {
  const cleaned = Array.from(text)
    .filter((char) => !within(HIDDEN, char))
    .join("")
    .replace(/\s+/gu, " ").replace(/^ /u, "");
  let kept = "";
  let taken = 0;
  let points = 0;
  for (const cluster of clusters(cleaned)) {
    if (taken >= NAME_GRAPHEMES) break;
    const size = Array.from(cluster).length;
    if (points + size > NAME_CODE_POINTS) break;
    kept += cluster;
    taken += 1;
    points += size;
  }
  if (invisible(kept)) return "";
  return trim ? kept.trim() : kept;
}

/** Counts a name's clusters the way the sanitiser takes them, against the limit of 8. */
export function graphemeCount(text: string): number {
  return Array.from(clusters(text)).length;
}

// Making a Thai word segmenter loads its dictionary and costs far more than counting the
// words of a dictation: one serves every count.
let words: Intl.Segmenter | undefined;

/** Words of a text, counting stops at cap. */
export function wordCount(text: string, cap: number): number {
  let count = 0;
  if (typeof Intl.Segmenter === "function") {
    words ??= new Intl.Segmenter("th", { granularity: "word" });
    for (const segment of words.segment(text)) {
      if (count >= cap) break;
      if (segment.isWordLike) count += 1;
    }
    return count;
  }
  for (const part of text.split(/\s+/u)) {
    if (count >= cap) break;
    if (part !== "") count += 1;
  }
  return count;
}
