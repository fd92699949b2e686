#pragma once
// Presses of the left and right mouse buttons anywhere on the desktop, seen without
// taking them from the application under the pointer.
#include <functional>
#include <optional>

#include "platform/subscription.hpp"

namespace platform {

struct MousePress {
  bool right = false;
  // The pointer's x in y-up points when the press happened; absent when unreadable.
  std::optional<double> x;
  // The press landed on one of this application's own windows (the pet's among them).
  bool own_window = false;
};

// All calls: main thread; `fn` runs on the main thread.
class MouseMonitor {
 public:
  virtual ~MouseMonitor() = default;
  // Absent handle: no monitor can be installed on this desktop.
  [[nodiscard]] virtual std::optional<Subscription> watch(std::function<void(const MousePress&)> fn) = 0;
};

}  // namespace platform
