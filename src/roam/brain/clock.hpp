#pragma once
// What the brain reads of time and of the outside world, injected so that a scenario
// repeats exactly: one time sample per step, the user's idle time, the telemetry buffer
// and the tray's flag indicator.
#include <atomic>
#include <cstdint>

#include "utils/clock.hpp"

namespace platform {
class IdleTime;
}
namespace telemetry {
class Buffer;
}

namespace roam {

// One step's time sample.
struct Clock {
  utils::Clock::Instant now;  // monotonic
  std::uint64_t cpu_ms = 0;   // process CPU time
  std::uint64_t unix_ms = 0;
  std::uint8_t hour = 0;   // local hour 0-23
  std::uint32_t day = 0;   // local date as yyyymmdd
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual Clock sample() const = 0;
};

// The sample from an injected clock: its instants, its wall time read in the local time
// zone, and the process's CPU time.
class LocalClockSource final : public ClockSource {
 public:
  explicit LocalClockSource(const utils::Clock& clock) : clock_(clock) {}
  Clock sample() const override;

 private:
  const utils::Clock& clock_;
};

namespace brain {

// Borrowed for the life of the pet; the pet thread hands the same one to every step.
struct Env {
  const ClockSource& clock;
  const platform::IdleTime& idle;
  telemetry::Buffer& telemetry;
  // The tray's flag indicator (FLAG_UP): a flag is raised.
  std::atomic<bool>& flag_up;
};

// Seconds without user input at or above which the pet sleeps at this local hour.
double sleep_threshold_s(std::uint8_t hour);

}  // namespace brain
}  // namespace roam
