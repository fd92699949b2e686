#include "platform/sim/sim_time_clock.hpp"

#include <algorithm>
#include <chrono>

namespace platform::sim {

namespace {
// How late a wait may notice that the simulated clock passed its deadline.
constexpr std::chrono::milliseconds SLICE{20};
}  // namespace

utils::Clock::CallId SimTimeClock::call_at(Instant deadline, std::function<void()> fn) {
  // Scheduled on real time: the offset at scheduling time is all it can know.
  return real_.call_at(deadline - sim_.now(), std::move(fn));
}

bool SimTimeClock::wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                   Instant deadline) {
  const Instant now = this->now();
  if (now >= deadline) return false;
  const auto slice = std::min<Duration>(deadline - now, SLICE);
  cv.wait_for(lock, slice);
  return this->now() < deadline;
}

}  // namespace platform::sim
