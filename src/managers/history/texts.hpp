#pragma once
// Texts of the history that the user sees.
#include <string_view>

namespace managers::history {

// The notification after a history file that could not be opened was set aside at start:
// where the old file now lies, and that a new history began ({} is its path).
inline constexpr std::string_view SET_ASIDE_NOTICE = "ไฟล์ประวัติเดิมเปิดไม่ได้ — เก็บไว้ที่ {} แล้วเริ่มประวัติใหม่ให้";

}  // namespace managers::history
