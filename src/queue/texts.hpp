#pragma once
// Texts of the retry queue that the user sees.
// A `capsule:` note names the buddy's face for a text and the piece of it the capsule
// matches; scripts/gen_notice_table.py writes the capsule's table from these notes.
#include <string_view>

namespace queue {

// Saving the retry failed, please try again.
inline constexpr std::string_view RETRY_SAVE_FAILED = "บันทึกการลองใหม่ไม่สำเร็จ กรุณาลองอีกครั้ง";
// No audio is waiting for transcription for this item.
// capsule: face sleepy "รอถอด"
inline constexpr std::string_view NOTHING_QUEUED = "ไม่มีเสียงรอถอดสำหรับรายการนี้";
// Notifications of the retry worker: the full text, or part of it, reached the history.
// capsule: face yay "พร้อมแล้ว"
inline constexpr std::string_view TEXT_READY = "ข้อความพร้อมแล้ว — เปิดประวัติเพื่อคัดลอก";
inline constexpr std::string_view PARTIAL_READY = "ได้ข้อความบางส่วน — เปิดประวัติเพื่อคัดลอก";

}  // namespace queue
