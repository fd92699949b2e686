#pragma once
// What a dictation session and its stop task show the user, byte for byte (the grant's
// and the shared failures' texts are in texts.hpp).
// A `capsule:` note names the buddy's face for a text and the piece of it the capsule
// matches; scripts/gen_notice_table.py writes the capsule's table from these notes.
#include <string_view>

namespace pipeline::texts {

// capsule: face oops "ต้องอัปเดต"
inline constexpr std::string_view UPDATE_REQUIRED = "ต้องอัปเดตก่อนใช้ต่อ";
// capsule: face secure "รหัสผ่าน"
inline constexpr std::string_view PASSWORD_FIELD = "ช่องรหัสผ่าน — มิรนไม่ทำงานที่นี่";
// capsule: face oops "ต้องเปิดสิทธิ์"
inline constexpr std::string_view NEEDS_ACCESSIBILITY = "ต้องเปิดสิทธิ์ Accessibility ก่อนถึงจะพูดได้";
inline constexpr std::string_view JOURNAL_BIND_FAILED = "บันทึกไฟล์สำรองไม่ได้ กรุณาตรวจพื้นที่ว่าง";
// capsule: face huh "ไม่ได้ยินเสียง", kind huh "ไม่ได้ยินเสียง"
inline constexpr std::string_view NO_SPEECH = "ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด";
inline constexpr std::string_view RETRY_CHECKPOINT_FAILED =
    "ยังเก็บข้อความสำรองไม่ได้ — แสดงข้อความดิบก่อน กรุณาตรวจพื้นที่ในเครื่อง";
inline constexpr std::string_view COMMAND_NO_SELECTION =
    "สั่งแก้: อ่านข้อความที่เลือกในแอปนี้ไม่ได้ — คัดลอกไปวางในโน้ตของมิรนแล้วลองใหม่";
// capsule: face oops "ยาวเกิน", kind oops "ยาวเกิน"
inline constexpr std::string_view COMMAND_SELECTION_TOO_LONG = "สั่งแก้: ข้อความที่เลือกยาวเกิน 4,000 ตัวอักษร";
// capsule: face oops "ไม่สำเร็จ", kind oops "สั่งแก้ไม่สำเร็จ"
inline constexpr std::string_view COMMAND_FAILED = "สั่งแก้ไม่สำเร็จ ข้อความเดิมยังอยู่ ลองอีกครั้ง";
// capsule: face oops "ยังไม่เกลา", kind oops "ยังไม่เกลา"
inline constexpr std::string_view UNPOLISHED = "วางแบบยังไม่เกลา (ระบบเกลาช้า)";
// "{}" is the grant's seconds.
// capsule: face sleepy "เกลาส่วนที่พูดไปแล้ว"
inline constexpr std::string_view CAPPED_SECONDS = "ครบ {} วิ เกลาส่วนที่พูดไปแล้วให้";
// capsule: face sleepy "เกลาส่วนที่พูดไปแล้ว"
inline constexpr std::string_view CAPPED_TEN_MINUTES = "ครบ 10 นาที เกลาส่วนที่พูดไปแล้วให้";
inline constexpr std::string_view HISTORY_SAVE_FAILED =
    "บันทึกสำรองไม่ได้ — คัดลอกข้อความไว้ก่อน และตรวจพื้นที่ในเครื่อง";
// Bringing back a cancelled dictation.
inline constexpr std::string_view UNDO_NOT_KEPT = "เก็บเสียงสำรองไม่ได้ — ตรวจพื้นที่ในเครื่องก่อนลองอีกครั้ง";
// capsule: face oops "ไม่สำเร็จ"
inline constexpr std::string_view UNDO_NOT_QUEUED = "เก็บเสียงไว้แล้ว แต่จัดคิวไม่สำเร็จ — เปิดแอปใหม่เพื่อลองกู้คืน";
// capsule: face oops "ไม่สำเร็จ"
inline constexpr std::string_view UNDO_NO_TEXT = "เอาข้อความกลับไม่สำเร็จ ลองพูดใหม่";
// capsule: face oops "ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"
inline constexpr std::string_view NOT_QUEUED = "ถอดไม่สำเร็จและเก็บเสียงไม่ได้ — ตรวจพื้นที่ในเครื่องก่อนลองใหม่";

}  // namespace pipeline::texts
