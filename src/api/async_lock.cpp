/*
 * Each release wakes all waiting tasks; whichever finds the lock free takes it, the rest queue
 * afresh.
 */
#include "api/async_lock.hpp"

namespace api {

runtime::Task<AsyncLock::Guard> AsyncLock::lock() {
  for (;;) {
    auto waiter = std::make_shared<utils::Notifier>();
    {
      std::lock_guard lock(mutex_);
      if (!held_) {
        held_ = true;
        co_return Guard(*this);
      }
      // Queued under the mutex that guarded the held_ test, so no unlock falls between.
      waiters_.push_back(waiter);
    }
    co_await runtime::notified(*waiter);
  }
}

void AsyncLock::unlock() {
  std::vector<std::shared_ptr<utils::Notifier>> waiters;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    waiters.swap(waiters_);
  }
  for (const auto& waiter : waiters) waiter->notify_one();
}

}  // namespace api
