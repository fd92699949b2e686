#pragma once
// The monotonic clock the capture path reads its deadlines from. Production uses the
// steady clock; tests move a manual one by hand, so no test waits for real time.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace audio_toolkit::audio {

using Instant = std::chrono::steady_clock::time_point;

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Instant now() const = 0;  // any thread
};

// The process's steady clock.
MonotonicClock& steady_clock();

// Stands still until advanced; readable and advanceable from any thread.
class ManualClock final : public MonotonicClock {
 public:
  Instant now() const override {
    return Instant(std::chrono::nanoseconds(ns_.load(std::memory_order_acquire)));
  }
  void advance(std::chrono::nanoseconds by) { ns_.fetch_add(by.count(), std::memory_order_acq_rel); }

 private:
  std::atomic<std::int64_t> ns_{1'000'000'000};
};

}  // namespace audio_toolkit::audio
