#pragma once
// Texts of the update checks. The notification texts are the tray's (same wording as the
// tray section of the pages' catalogues); "{version}" is filled in by the caller.
#include <string_view>

namespace update_checks::texts {

inline constexpr std::string_view LOCKED_REFUSAL =
    "Update checks are disabled by system configuration (MIRN_DISABLE_UPDATER)";
inline constexpr std::string_view NO_APP_DATA_DIR = "no app data dir";

inline constexpr std::string_view READY_TRAY_EN = "mirn v{version} is ready. Click the mirn icon in the menu bar to update";
inline constexpr std::string_view READY_NO_TRAY_EN = "mirn v{version} is ready. Open mirn to update";
inline constexpr std::string_view READY_TRAY_TH =
    "มิรน v{version} พร้อมอัปเดต กดไอคอนมิรนบนแถบเมนูเพื่ออัปเดต";
inline constexpr std::string_view READY_NO_TRAY_TH = "มิรน v{version} พร้อมอัปเดต เปิดมิรนเพื่ออัปเดต";

}  // namespace update_checks::texts
