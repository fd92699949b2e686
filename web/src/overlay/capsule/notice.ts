// What a notice from the native side means to the buddy. The notices arrive as Thai text, so
// they are recognised by fixed pieces of it. The table is generated from notes on the native
// notice texts, where each notice names its face and the piece that shows it.
import type { PoseName } from "../../shared/mascot/art";
import type { NoticeKind } from "../../shared/mascot/moves/director";
import { EXPRESSION_RULES, KIND_RULES } from "./noticeTable";

export { EXPRESSION_RULES, KIND_RULES };

export function noticeExpression(text: string): PoseName {
  for (const rule of EXPRESSION_RULES) {
    const hit = rule.test === "begins" ? rule.pieces.some((p) => text.startsWith(p)) : rule.pieces.some((p) => text.includes(p));
    if (hit) return rule.pose;
  }
  return "neutral";
}

export function noticeKind(text: string): NoticeKind | null {
  if (text === "") return null;
  return KIND_RULES.find((rule) => rule.pieces.some((p) => text.includes(p)))?.kind ?? null;
}
