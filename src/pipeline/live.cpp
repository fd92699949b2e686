#include "pipeline/live.hpp"

#include "api/records.hpp"

namespace pipeline {

bool LiveState::is_live(std::uint64_t gen) {
  std::lock_guard lock(live_mutex);
  return LIVE && LIVE->gen == gen;
}

LiveState& live_state() {
  static LiveState state;
  return state;
}

namespace {

std::uint64_t whole_ms(utils::Clock::Instant from, utils::Clock::Instant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

std::optional<std::uint64_t> ms_after(std::optional<utils::Clock::Instant> later, utils::Clock::Instant start) {
  if (!later) return std::nullopt;
  return whole_ms(start, *later);
}

std::optional<std::uint64_t> ms_until_now(std::optional<utils::Clock::Instant> earlier, utils::Clock::Instant now) {
  if (!earlier) return std::nullopt;
  return whole_ms(*earlier, now);
}

std::optional<std::string> min_version_of(const std::optional<api::Me>& me) {
  // The service leaves the minimum out when it has none; an empty text never reads as a
  // version, so it is no minimum either.
  if (!me || me->min_version.empty()) return std::nullopt;
  return me->min_version;
}

}  // namespace pipeline
