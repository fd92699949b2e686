#pragma once
// The update-restart marker: written right before an automatic restart into a downloaded
// update, so that the next start (within 300 s) comes back quietly.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
class Paths;
}

namespace update_checks {

inline constexpr auto RESTART_MARKER_RECENT = std::chrono::seconds(300);

// <app data>/update-restart; nullopt without an application data folder.
std::optional<std::filesystem::path> update_restart_marker_path(const platform::Paths& paths);

// The marker exists and its age at `now` is 0–300 s inclusive (a future date is not
// recent). No folder or unreadable metadata: false.
bool update_restart_recent(const platform::Paths& paths, std::chrono::system_clock::time_point now);

// Writes the marker ("1", no line end), creating its folder. Errors are the texts the
// page receives: "no app data dir" or the system's error text.
[[nodiscard]] std::expected<void, std::string> mark_update_restart(const platform::Paths& paths);

}  // namespace update_checks
