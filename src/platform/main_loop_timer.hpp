#pragma once
// Repeating timers on the main loop: each tick runs on the main thread, and a late or
// coalesced tick is simply late (callers derive their progress from the clock, not from
// the number of ticks).
#include <chrono>
#include <functional>

#include "platform/subscription.hpp"

namespace platform {

// All calls: main thread.
class MainLoopTimers {
 public:
  virtual ~MainLoopTimers() = default;
  // Runs `tick` every `interval` until it answers false or the handle is dropped; the
  // system may delay a tick by up to `tolerance` to save wake-ups.
  [[nodiscard]] virtual Subscription repeat(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                                            std::function<bool()> tick) = 0;
};

}  // namespace platform
