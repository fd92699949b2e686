#pragma once
// Texts the history commands answer to the pages.
#include <string_view>

namespace commands::history {

inline constexpr std::string_view ENTRY_NOT_FOUND = "History entry not found";
inline constexpr std::string_view INVALID_RECORDING_FILENAME = "Invalid recording filename";
inline constexpr std::string_view INVALID_FILE_PATH = "Invalid file path";
// An edit longer than the data export carries for one history text (200,000 characters).
inline constexpr std::string_view TEXT_TOO_LONG = "History text is longer than 200,000 characters";
// Partial text (recovered by the retry queue) can only be copied, never pasted.
inline constexpr std::string_view PARTIAL_COPY_ONLY = "ข้อความบางส่วนคัดลอกได้อย่างเดียว";

}  // namespace commands::history
