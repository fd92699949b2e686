#pragma once
// Error texts of the app-level commands; "{}" is the underlying error's text.
#include <string_view>

namespace commands::app::texts {

inline constexpr std::string_view GET_APP_DATA_DIR_FAILED = "Failed to get app data directory: {}";
inline constexpr std::string_view OPEN_APP_DATA_DIR_FAILED = "Failed to open app data directory: {}";
inline constexpr std::string_view OPEN_RECORDINGS_FAILED = "Failed to open recordings folder: {}";
inline constexpr std::string_view GET_LOG_DIR_FAILED = "Failed to get log directory: {}";
inline constexpr std::string_view OPEN_LOG_DIR_FAILED = "Failed to open log directory: {}";
// Why a folder under the home folder cannot be named.
inline constexpr std::string_view NO_HOME = "the home folder is unknown (HOME is not set)";

}  // namespace commands::app::texts
