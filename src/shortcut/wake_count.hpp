#pragma once
// Wakes every sleeper at once. A sleeper reads the count before it looks for work and
// sleeps past that count, so a ring between the look and the sleep is not lost, and two
// threads sleeping on it (an ending recording thread beside a new one) both wake.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace shortcut {

class WakeCount {
 public:
  std::uint64_t seen() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Any thread.
  void ring() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    cv_.notify_all();
  }
  // Returns once a ring came after `seen` was read.
  void sleep_past(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

}  // namespace shortcut
