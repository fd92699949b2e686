#include "platform/sim/sim_time_clock.hpp"

namespace platform::sim {

utils::Clock::CallId SimTimeClock::call_at(Instant deadline, std::function<void()> fn) {
  // Scheduled on real time: the offset at scheduling time is all it can know.
  return real_.call_at(deadline - sim_.now(), std::move(fn));
}

bool SimTimeClock::wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                   Instant deadline) {
  if (now() >= deadline) return false;
  // An advance of the simulated clock wakes the wait, so nothing re-checks on a timer.
  const auto id = sim_.add_waiter(*lock.mutex(), cv);
  const Instant before = now();
  if (before < deadline) cv.wait_for(lock, deadline - before);
  // The clock may still be waking this wait: it takes the caller's lock to do so.
  lock.unlock();
  sim_.remove_waiter(id);
  lock.lock();
  return now() < deadline;
}

}  // namespace platform::sim
