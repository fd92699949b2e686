/*
 * Builds the starting state from the loaded record; the record is moved in only after the fields
 * derived from it are read.
 */
#include "roam/brain/state.hpp"

#include <chrono>
#include <limits>

namespace roam {

State new_state(SavedState saved, const Clock& clock, std::uint64_t seed) {
  State s;
  if (saved.level) {
    constexpr auto MOST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    s.level = static_cast<std::int64_t>(std::min(*saved.level, MOST));
  }
  s.intro_pending = !saved.intro_done;
  s.snooze_until_ms = saved.hidden_until_ms.value_or(0);
  if (deadline_ahead(s.snooze_until_ms, clock.unix_ms)) {
    // Carries the time left over to the Instant clock: 60000 ms ahead becomes now + 60 s.
    s.snooze_until = clock.now + std::chrono::milliseconds(s.snooze_until_ms - clock.unix_ms);
  }
  s.saved = std::move(saved);
  s.rng = seed;
  return s;
}

}  // namespace roam
