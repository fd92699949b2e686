#pragma once
// Seconds since the last keyboard or pointer input, from the X server's screen-saver
// extension; unknown (NaN) without a display or the extension.
#include "platform/idle_time.hpp"

namespace platform::linux_impl {

class XDesktop;

class XssIdleTime final : public IdleTime {
 public:
  explicit XssIdleTime(XDesktop& x) : x_(x) {}
  double seconds_since_input() const override;

 private:
  XDesktop& x_;
};

}  // namespace platform::linux_impl
