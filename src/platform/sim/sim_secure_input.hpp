#pragma once
// Simulated secure keyboard entry: a flag tests switch on and off. The event hub consults
// it to keep key presses and releases from its taps while it is on.
#include <atomic>

#include "platform/secure_input.hpp"

namespace platform::sim {

class SimSecureInput final : public SecureInput {
 public:
  bool enabled() const override { return enabled_.load(); }
  void set_enabled(bool on) { enabled_ = on; }

 private:
  std::atomic<bool> enabled_{false};
};

}  // namespace platform::sim
