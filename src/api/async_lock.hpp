#pragma once
// A lock for tasks: a task waiting for it is suspended, not blocking a thread. Holders
// must release it (Guard) on every path; waiters that are cancelled simply drop out.
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/async.hpp"
#include "utils/notifier.hpp"

namespace api {

class AsyncLock {
 public:
  class Guard {
   public:
    explicit Guard(AsyncLock& lock) : lock_(&lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_ != nullptr) lock_->unlock();
    }

   private:
    AsyncLock* lock_;
  };

  runtime::Task<Guard> lock();

 private:
  void unlock();

  std::mutex mutex_;
  bool held_ = false;
  // Every waiter is woken on release and tries again, so a waiter that was cancelled
  // meanwhile cannot swallow the wake-up of the others.
  std::vector<std::shared_ptr<utils::Notifier>> waiters_;
};

}  // namespace api
