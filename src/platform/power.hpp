#pragma once
// What the power sources say about this machine.
#include <functional>
#include <optional>

#include "platform/subscription.hpp"

namespace platform {

struct PowerReport {
  bool laptop = false;  // a battery is present
  bool battery_low = false;
  bool low_power_mode = false;
  // Charge left, 0-1, of a battery the machine runs on now; absent on mains power or
  // when no battery says.
  std::optional<double> battery_fraction;
  bool operator==(const PowerReport&) const = default;
};

// Any thread.
class Power {
 public:
  virtual ~Power() = default;
  virtual PowerReport report() const = 0;
  // fn runs on the main thread.
  virtual Subscription subscribe(std::function<void()> fn) = 0;
};

}  // namespace platform
