#pragma once
// Texts of the update checks. The update notification's texts are the tray's
// (tray_i18n).
#include <string_view>

namespace update_checks::texts {

inline constexpr std::string_view LOCKED_REFUSAL =
    "Update checks are disabled by system configuration (MIRN_DISABLE_UPDATER)";
inline constexpr std::string_view NO_APP_DATA_DIR = "no app data dir";

}  // namespace update_checks::texts
