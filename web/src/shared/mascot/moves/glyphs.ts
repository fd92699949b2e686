// Props every pack may stamp, and body frames written as the rows they change in a base body.
import { BASE_SPRITES, type BaseTheme } from "../art";

export const SHARED_GLYPHS: Readonly<Record<string, readonly string[]>> = {
  heart: ["3.3", "333", ".3."],
  note: [".aa", ".a.", ".a.", "aa.", "aa."],
  star: ["..4..", ".444.", "44444", ".444.", ".4.4."],
  glint: [".4.", "444", ".4."],
  twinkle: ["4"],
  drop: ["6", "6"],
  puff: [".z.", "zzz"],
  bubble: [".6.", "6.6", ".6."],
  pop: ["6.6", "...", "6.6"],
  confetti1: ["3...4", "..6..", "4...5", ".3...", "...6."],
  confetti2: [".4..3", "6....", "..5.4", "3....", ".6.4."],
  sun: ["4.4.4", ".444.", "44444", ".444.", "4.4.4"],
  wave: ["z.z", ".z."],
  arc: ["a", "a", "a"],
  palm: ["bo", "bo", ".o"],
  fist: ["bb", "oo"],
  thumb: [".b.", ".bo", "bbo", "ooo"],
  vsign: ["o.o", "b.b", "bbo", ".o."],
  fingers: ["o.", ".b"],
  wai: [".o.", "oho", "oho"],
  blush: ["33....33"],
};

/** A base theme's body with some rows replaced. */
export function replaceRows(theme: BaseTheme, rows: Readonly<Record<number, string>>): readonly string[] {
  return BASE_SPRITES[theme].map((row, y) => rows[y] ?? row);
}
