#pragma once
// Seconds since the user's last keyboard or mouse input.

namespace platform {

// Any thread.
class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // NaN when unknown; +inf is a valid answer of some systems.
  virtual double seconds_since_input() const = 0;
};

}  // namespace platform
