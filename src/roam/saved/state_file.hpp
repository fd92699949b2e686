#pragma once
// pet_roam.json in the application data folder: one compact JSON object with all nine
// keys in a fixed order, replaced whole on every save.
#include <cstdint>
#include <filesystem>
#include <string>

#include "roam/saved/saved_state.hpp"
#include "utils/error.hpp"

namespace roam {

inline constexpr std::string_view STATE_FILE = "pet_roam.json";

// The file's text: level, intro_done, displays, displays_seeded, hidden_until_ms,
// snooze, reported, crash_off, crashes.
std::string write_roam_state_json(const SavedState& saved);

// Writes the record through the one atomic writer: the sibling "pet_roam.json.tmp" with
// mode 0600, synced, renamed into place. Codes: see fsutil/os_error.hpp.
[[nodiscard]] utils::Result<void> save_roam_state(const SavedState& saved, const std::filesystem::path& path);

struct LoadedState {
  SavedState saved;
  // A snooze deadline was dropped (past, beyond 25 h, or inconsistent with its record):
  // the caller saves the corrected record.
  bool dropped_snooze = false;
};

// Reads the record and checks the snooze against `unix_ms`. A member of the wrong type
// (an incomplete snooze too) is dropped alone and keeps its default; a snooze dropped so
// takes its deadline with it. A file that is no JSON object (a duplicate key included) or
// larger than the pet ever writes is set aside as "pet_roam.corrupt-<unix secs>.json",
// logged, and gives the defaults; a missing or otherwise unreadable one gives them silently.
LoadedState load_roam_state(const std::filesystem::path& path, std::uint64_t unix_ms);
// The same on text already read, setting nothing aside.
LoadedState read_roam_state(std::string_view text, std::uint64_t unix_ms);

}  // namespace roam
