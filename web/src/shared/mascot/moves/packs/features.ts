// Moves that answer a feature just used: a command, a snippet, a terminal, an undo.
import { at, cycle, merge, s } from "../track";
import type { Pack } from "../types";

const GLYPHS = {
  pencil: ["..4", ".4.", "2.."],
  "ink-1": ["2"],
  "ink-2": ["22"],
  "ink-3": ["222"],
  slip: ["1111", "1221"],
  "slip-open": ["11111", "12221", "11111"],
  rewind: [".6..6", "66.66", ".6..6"],
  wand: ["...4", "..k.", ".k..", "k..."],
  "prompt-a": ["2....", ".2...", "2..22"],
  "prompt-b": ["2....", ".2...", "2...."],
  stamp: [".33.", ".33.", "3333"],
  mark: ["333", "3.3", "333"],
};

export const FEATURES: Pack = {
  id: "features",
  shared: true,
  glyphs: GLYPHS,
  frames: {},
  tints: {},
  moves: [
    { id: "cmd-pencil", th: "เขียนให้ใหม่", scenes: ["think"], tier: "C", w: 3, energy: 1, dur: 1200, tags: ["study"], gate: { feature: "command" },
      keys: [at(0, { eyes: "down", fx: [s("pencil", "lane", 0, 2)] }), at(300, { fx: [s("ink-1", "lane", 0, 5), s("pencil", "lane", 1, 2)] }), at(600, { fx: [s("ink-2", "lane", 0, 5), s("pencil", "lane", 2, 2)] }), at(900, { fx: [s("ink-3", "lane", 0, 5), s("pencil", "lane", 2, 2)] })],
      still: { eyes: "down", fx: [s("ink-2", "lane", 0, 5), s("pencil", "lane", 2, 2)] },
    },
    { id: "snip-unfold", th: "คำลัดคลี่ออก", scenes: ["cheer"], tier: "C", w: 3, energy: 2, dur: 700, tags: ["magic"], gate: { feature: "snippet" },
      keys: [at(0, { eyes: "wide", fx: [s("slip", "lane", 0, 4)] }), at(200, { eyes: "happy", y: -1, fx: [s("slip-open", "lane", 0, 3)] }), at(300, { y: 0, fx: [s("slip-open", "lane", 0, 3), s("twinkle", "lane", 4, 1)] }), at(550, { fx: [s("slip-open", "lane", 0, 3)] })],
      still: { eyes: "happy", fx: [s("slip-open", "lane", 0, 3)] },
    },
    { id: "snip-stamp", th: "ประทับตรา", scenes: ["cheer"], tier: "C", w: 2, energy: 2, dur: 700, tags: ["silly"], gate: { feature: "snippet" },
      keys: [at(0, { eyes: "determined", fx: [s("stamp", "lane", 0, 0)] }), at(150, { fx: [s("stamp", "lane", 0, 2)] }), at(250, { by: 1, fx: [s("stamp", "lane", 0, 4)] }), at(350, { by: 0, eyes: "happy", fx: [s("mark", "lane", 0, 7)] })],
      still: { eyes: "happy", fx: [s("mark", "lane", 0, 7)] },
    },
    { id: "cmd-wand", th: "ร่ายเวทย์เสร็จ", scenes: ["cheer"], tier: "C", w: 3, energy: 2, dur: 800, tags: ["magic"], gate: { feature: "command" },
      keys: [at(0, { eyes: "determined", fx: [s("wand", "right", 0, -2)] }), at(150, { fx: [s("wand", "right", 0, -3), s("glint", "lane", 2, 0)] }), at(300, { fx: [s("wand", "right", 0, -2), s("star", "lane", 0, 3)] }), at(500, { eyes: "happy", mouth: "smile", fx: [s("twinkle", "lane", 1, 1), s("twinkle", "lane", 4, 5)] }), at(700, { fx: [] })],
      still: { eyes: "happy", mouth: "smile", fx: [s("wand", "right", 0, -2), s("star", "lane", 0, 3)] },
    },
    { id: "term-prompt", th: "ส่งเข้าเทอร์มินัล", scenes: ["cheer"], tier: "C", w: 3, energy: 1, dur: 800, tags: ["tech"], gate: { feature: "terminal" },
      keys: merge(cycle("fx", 0, 200, 4, [[s("prompt-a", "lane", 0, 3)], [s("prompt-b", "lane", 0, 3)]]), [at(0, { eyes: "right" }), at(400, { eyes: "happy" })]),
      still: { eyes: "happy", fx: [s("prompt-a", "lane", 0, 3)] },
    },
    { id: "undo-rewind", th: "กรอกลับมาแล้ว", scenes: ["cheer"], tier: "C", w: 3, energy: 2, dur: 800, calm: false, tags: ["silly"], gate: { feature: "undo" },
      keys: [at(0, { fx: [s("rewind", "lane", 0, 6)] }), at(100, { rot: 270 }), at(200, { rot: 180 }), at(300, { rot: 90 }), at(400, { rot: 0, eyes: "happy", mouth: "smile", fx: [s("glint", "lane", 1, 5)] }), at(600, { fx: [] })],
      still: { eyes: "happy", mouth: "smile" },
    },
  ],
};
