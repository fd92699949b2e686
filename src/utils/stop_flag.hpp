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
  // Sleeps for `d` on `clock`; answers false when stopped before or during the sleep.
  [[nodiscard]] bool sleep_for(Clock& clock, Clock::Duration d);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace utils
