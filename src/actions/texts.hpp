#pragma once
// Texts of the dictation actions that users see.
#include <string_view>

namespace actions {

inline constexpr std::string_view CANCELLED_NOTICE = "ยกเลิกแล้ว · กด ⌃⌘V ภายใน 15 วิ เพื่อถอดใหม่";
inline constexpr std::string_view NO_LATEST_TEXT = "ยังไม่มีข้อความล่าสุด";

}  // namespace actions
