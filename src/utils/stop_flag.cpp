/*
 * Two flags under one mutex control the sleeps: `stopped_` stays set once raised, while `woken_`
 * is used up by the sleep that ends.
 */
#include "utils/stop_flag.hpp"

namespace utils {

void StopFlag::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopFlag::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool StopFlag::sleep_for(Clock& clock, Clock::Duration d) {
  std::unique_lock lock(mutex_);
  (void)clock.wait_until(lock, cv_, clock.now() + d, [this] { return stopped_ || woken_; });
  // Cleared under the same lock that the wait returns with, so a wake arriving later stays set for
  // the next sleep.
  woken_ = false;
  return !stopped_;
}

void StopFlag::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

bool StopFlag::sleep_until_woken() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return stopped_ || woken_; });
  woken_ = false;
  return !stopped_;
}

}  // namespace utils
