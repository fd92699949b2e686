#pragma once
// The virtual clock of the simulated platform: starts at zero and moves only when a test
// (or the control socket) advances it. A thread waiting for a deadline of this clock
// registers its condition variable, and every advance wakes it, so that nothing has to
// re-check the clock on a timer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace platform::sim {

class SimClock {
 public:
  using WaiterId = std::uint64_t;

  std::chrono::milliseconds now() const { return std::chrono::milliseconds(ms_.load()); }

  // Wakes every registered waiter. Must not be called holding a waiter's mutex.
  void advance(std::chrono::milliseconds by) {
    ms_.fetch_add(by.count());
    std::vector<Waiter*> targets;
    {
      std::lock_guard lock(waiters_mutex_);
      for (auto& [_, waiter] : waiters_) {
        ++waiter.waking;
        targets.push_back(&waiter);
      }
    }
    for (Waiter* waiter : targets) {
      // Taking the waiter's mutex orders the wake-up after its check of now(): the
      // waiter is either inside its wait or already past it.
      std::lock_guard inner(*waiter->mutex);
      waiter->cv->notify_all();
    }
    {
      std::lock_guard lock(waiters_mutex_);
      for (Waiter* waiter : targets) --waiter->waking;
    }
    woken_.notify_all();
  }

  // Called holding `mutex`, before the caller checks now() and waits on `cv`.
  WaiterId add_waiter(std::mutex& mutex, std::condition_variable& cv) const {
    std::lock_guard lock(waiters_mutex_);
    const WaiterId id = next_waiter_++;
    waiters_.emplace(id, Waiter{&mutex, &cv, 0});
    return id;
  }
  // Called NOT holding the waiter's mutex: waits until no advance is still waking it,
  // so that its mutex and condition variable may go away afterwards.
  void remove_waiter(WaiterId id) const {
    std::unique_lock lock(waiters_mutex_);
    woken_.wait(lock, [&] { return waiters_.at(id).waking == 0; });
    waiters_.erase(id);
  }

 private:
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
    int waking;
  };

  std::atomic<long long> ms_{0};
  mutable std::mutex waiters_mutex_;
  mutable std::condition_variable woken_;
  mutable std::map<WaiterId, Waiter> waiters_;
  mutable WaiterId next_waiter_ = 1;
};

}  // namespace platform::sim
