#pragma once
// A one-permit wake-up signal: notify_one wakes a waiter, or stores a permit when nobody
// waits yet, so a signal sent just before the wait is not lost. Permits never pile up: any
// number of notifications before a wait count as one.
#include <functional>
#include <mutex>

#include "utils/clock.hpp"

namespace utils {

class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void notify_one();

  // Blocks until a permit is there and takes it.
  void wait();
  // As wait; answers false when the clock reaches the deadline first.
  [[nodiscard]] bool wait_until(Clock& clock, Clock::Instant deadline);
  // Takes the permit if one is stored.
  [[nodiscard]] bool try_take();

  // For asynchronous waiting: `waker` is called once, at once when a permit is stored, else
  // on the notifying thread. The woken task still has to try_take (another waiter may have
  // won the permit). A later call replaces a waker not yet called.
  void set_waker(std::function<void()> waker);
  void clear_waker();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
  std::function<void()> waker_;
};

}  // namespace utils
