#pragma once
// Lets a long-lived loop sleep on the injectable clock and still end at once when its
// owner stops it (the owner then joins the thread).
#include <condition_variable>
#include <mutex>

#include "utils/clock.hpp"

namespace utils {

class StopFlag {
 public:
  // Any thread; wakes every sleeper.
  void stop();
  bool stopped() const;
  // Sleeps for `d` on `clock`, or until woken; answers false when stopped before or
  // during the sleep.
  [[nodiscard]] bool sleep_for(Clock& clock, Clock::Duration d);
  // Any thread; ends the current sleep (or the next, when none runs) early, without
  // stopping: a loop waiting for an event sleeps until the event's wake. The first sleeper
  // takes the wake-up, so a loop woken this way needs a flag of its own.
  void wake();
  // Sleeps with no time limit until woken; answers false when stopped.
  [[nodiscard]] bool sleep_until_woken();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  bool woken_ = false;
};

}  // namespace utils
