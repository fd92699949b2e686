#pragma once
// A mutex for sections as short as a few moves: a thread that finds it held spins for a
// moment before sleeping, since sleeping and being woken costs far more than the wait. Under
// contention from a few threads a plain mutex put most waiters to sleep, and their wake-up
// latency became the caller's.
#include <mutex>

namespace utils {

class BriefMutex {
 public:
  void lock() {
    for (int i = 0; i < SPINS; ++i) {
      if (mutex_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
  }
  bool try_lock() {
    return mutex_.try_lock();
  }
  void unlock() {
    mutex_.unlock();
  }

 private:
  static constexpr int SPINS = 100;
  std::mutex mutex_;
};

}  // namespace utils
