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
  return !clock.wait_until(lock, cv_, clock.now() + d, [this] { return stopped_; });
}

}  // namespace utils
