// Generated from the capsule notes on the native notice texts by scripts/gen_notice_table.py. Do not edit.
import type { PoseName } from "../../shared/mascot/art";
import type { NoticeKind } from "../../shared/mascot/moves/director";

/** The buddy's face while a notice or copy card shows; the first matching row wins. */
export const EXPRESSION_RULES: readonly { pose: PoseName; test: "contains" | "begins"; pieces: readonly string[] }[] = [
  { pose: "secure", test: "contains", pieces: ["รหัสผ่าน"] },
  { pose: "wink", test: "begins", pieces: ["คัดลอก"] },
  { pose: "oops", test: "contains", pieces: ["ยังใช้ในแอปอื่นไม่ได้", "ต้องอัปเดต", "ต้องเปิดสิทธิ์", "ยาวเกิน", "ไม่สำเร็จ", "ยังไม่เกลา", "ออกจากเครื่อง"] },
  { pose: "huh", test: "contains", pieces: ["ไม่ได้ยินเสียง"] },
  { pose: "sleepy", test: "contains", pieces: ["เกลาส่วนที่พูดไปแล้ว", "ไม่มีเน็ต", "รอถอด"] },
  { pose: "yay", test: "contains", pieces: ["พร้อมแล้ว"] },
];

/** Which notice moves the director may play for a notice. */
export const KIND_RULES: readonly { kind: NoticeKind; pieces: readonly string[] }[] = [
  { kind: "huh", pieces: ["ไม่ได้ยินเสียง"] },
  { kind: "oops", pieces: ["ยาวเกิน", "สั่งแก้ไม่สำเร็จ", "ยังไม่เกลา", "ถอดไม่สำเร็จ"] },
];
