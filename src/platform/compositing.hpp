#pragma once
// Whether a compositing manager draws the screen: translucent panels (the roaming pet's)
// look right only then.
#include <functional>

#include "platform/subscription.hpp"

namespace platform {

class Compositing {
 public:
  virtual ~Compositing() = default;
  // Any thread.
  virtual bool composited() const = 0;
  // fn runs on the main thread when the answer changes.
  virtual Subscription subscribe(std::function<void()> fn) = 0;
};

}  // namespace platform
