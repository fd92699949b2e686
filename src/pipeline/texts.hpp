#pragma once
// What the dictation pipeline shows the user, byte for byte.
// A `capsule:` note names the buddy's face for a text and the piece of it the capsule
// matches; scripts/gen_notice_table.py writes the capsule's table from these notes.
#include <string_view>

namespace pipeline::texts {

// capsule: face oops "ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"
inline constexpr std::string_view STT_FAILED = "ถอดไม่สำเร็จ — เก็บเสียงไว้แล้ว จะลองใหม่ให้";
inline constexpr std::string_view OPERATION_STOPPED =
    "หยุดลองซ้ำแล้ว — เก็บเสียงไว้ในเครื่อง 24 ชั่วโมง เปิดหน้าช่วยเหลือเพื่อติดต่อเรา";
inline constexpr std::string_view KEEP_LONG = "เสียงยาวยังส่งแบบสำรองไม่ได้ — เก็บครบไว้แล้ว จะลองใหม่";
// capsule: face oops "ออกจากเครื่อง"
inline constexpr std::string_view SIGNED_OUT = "ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชีเพื่อใช้บัญชีเดิม";
// capsule: face oops "ยาวเกิน", kind oops "ยาวเกิน"
inline constexpr std::string_view TOO_LONG_TO_SEND = "เสียงยาวเกินที่ส่งได้ — ลองพูดสั้นลงแล้วกดใหม่";
// capsule: face oops "ไม่สำเร็จ"
inline constexpr std::string_view BATCH_SNAPSHOT_UNAVAILABLE =
    "เก็บเสียงเพื่อส่งซ้ำยังไม่สำเร็จ — จะลองอีกครั้งจากคิวกู้คืน";
inline constexpr std::string_view CHUNKS_PARTIAL =
    "ส่งเสียงยาวได้บางส่วน — ข้อความที่ได้อยู่ในประวัติ เก็บเสียงไว้ 24 ชั่วโมง";
// capsule: face sleepy "ไม่มีเน็ต"
inline constexpr std::string_view OFFLINE_KEPT = "ไม่มีเน็ต เก็บเสียงไว้แล้ว จะส่งให้เมื่อออนไลน์";

}  // namespace pipeline::texts
