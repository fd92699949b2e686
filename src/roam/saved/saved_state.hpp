#pragma once
// What the pet keeps across restarts, and the two small edits other parts make on it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/enums.hpp"

namespace roam {

// The control that started a snooze, as its sender states it.
enum class SnoozeOrigin : std::uint8_t { Settings, Bubble, Tray };
std::string_view wire_name(SnoozeOrigin origin);  // "settings", "bubble", "tray"

// The running snooze.
struct SnoozeRecord {
  std::uint64_t started_at_ms = 0;  // Unix ms
  std::uint64_t until_ms = 0;       // Unix ms; equals SavedState::hidden_until_ms
  SnoozeOrigin origin = SnoozeOrigin::Settings;
  bool prior_enabled = false;  // the pet was switched on when the snooze began
  settings::PetRoamMode prior_mode = settings::PetRoamMode::Office;
  bool operator==(const SnoozeRecord&) const = default;
};

struct SavedState {
  std::optional<std::uint64_t> level;  // the garden level last learned
  bool intro_done = false;             // the first-appearance greeting has started once
  std::vector<std::string> displays;   // external display ids the user allowed
  bool displays_seeded = false;        // the list was seeded once with the displays then
  std::optional<std::uint64_t> hidden_until_ms;  // end of the running snooze, Unix ms
  std::optional<SnoozeRecord> snooze;
  std::optional<bool> reported;  // the roaming state last sent to telemetry
  bool crash_off = false;        // the crash guard switches the pet back on at start
  std::uint32_t crashes = 0;     // unclean exits counted by the crash guard
  bool operator==(const SavedState&) const = default;
};

// Appends each id not yet allowed, in the given order.
void allow_displays(SavedState& saved, const std::vector<std::string>& ids);
// Forgets the garden level; true when there was one (the caller then saves).
bool forget_account(SavedState& saved);

// A Unix-ms deadline the pet honours: 1 ms to 25 h after `unix_ms`. Computed without
// unsigned wrap-around, so a deadline in the past is never "far ahead".
inline constexpr std::uint64_t DEADLINE_HORIZON_MS = 90'000'000;
bool deadline_ahead(std::uint64_t deadline_ms, std::uint64_t unix_ms);

}  // namespace roam
