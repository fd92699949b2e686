/*
 * Edits and checks the saved record in memory; none of these functions writes it to disk.
 */
#include "roam/saved/saved_state.hpp"

#include <algorithm>
#include <array>

namespace roam {

std::string_view wire_name(SnoozeOrigin origin) {
  static constexpr std::array<std::string_view, 3> NAMES{"settings", "bubble", "tray"};
  // The enumerator's value is the index, so the names must stay in the order of SnoozeOrigin.
  return NAMES[static_cast<std::size_t>(origin)];
}

void allow_displays(SavedState& saved, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (std::find(saved.displays.begin(), saved.displays.end(), id) == saved.displays.end()) {
      saved.displays.push_back(id);
    }
  }
}

bool forget_account(SavedState& saved) {
  bool had = saved.level.has_value();
  saved.level.reset();
  return had;
}

bool deadline_ahead(std::uint64_t deadline_ms, std::uint64_t unix_ms) {
  return deadline_ms > unix_ms && deadline_ms - unix_ms <= DEADLINE_HORIZON_MS;
}

}  // namespace roam
