// What a notice from the native side means to the buddy. The notices arrive as Thai text, so
// they are recognised by fixed pieces of it; the native notices must keep these pieces (a
// contract test reads them from the native texts).
import type { PoseName } from "../../shared/mascot/art";
import type { NoticeKind } from "../director";

/** The buddy's face while a notice or copy card shows; the first matching row wins. */
export const EXPRESSION_RULES: readonly { pose: PoseName; test: "contains" | "begins"; pieces: readonly string[] }[] = [
  { pose: "secure", test: "contains", pieces: ["รหัสผ่าน"] },
  { pose: "wink", test: "begins", pieces: ["คัดลอก"] },
  {
    pose: "oops",
    test: "contains",
    pieces: ["ไม่สำเร็จ", "ยังไม่เกลา", "ยาวเกิน", "ออกจากเครื่อง", "ยังใช้ในแอปอื่นไม่ได้", "ต้องอัปเดต", "ต้องเปิดสิทธิ์"],
  },
  { pose: "huh", test: "contains", pieces: ["ไม่ได้ยินเสียง"] },
  { pose: "sleepy", test: "contains", pieces: ["รอถอด", "ไม่มีเน็ต", "เกลาส่วนที่พูดไปแล้ว"] },
  { pose: "yay", test: "contains", pieces: ["พร้อมแล้ว"] },
];

/** Which notice moves the director may play for a notice. */
export const KIND_RULES: readonly { kind: NoticeKind; pieces: readonly string[] }[] = [
  { kind: "huh", pieces: ["ไม่ได้ยินเสียง"] },
  { kind: "oops", pieces: ["ถอดไม่สำเร็จ", "ยังไม่เกลา", "ยาวเกิน", "สั่งแก้ไม่สำเร็จ"] },
];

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
