#pragma once
// Simulated secure keyboard entry: a flag tests switch on and off. The event hub consults
// it to keep key presses and releases from its taps while it is on. Like a platform that
// tells of each change, it wakes its watchers when the flag turns; one built untold stands
// for a platform that cannot, whose followers sample on their timer.
#include <atomic>

#include "platform/secure_input.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

class SimSecureInput final : public SecureInput {
 public:
  enum class Tells : bool { No, Yes };
  explicit SimSecureInput(Tells tells = Tells::Yes) : tells_(tells == Tells::Yes) {}

  bool enabled() const override { return enabled_.load(); }
  std::optional<Subscription> watch(std::function<void()> changed) override {
    if (!tells_) return std::nullopt;
    return watchers_.add(std::move(changed));
  }
  void set_enabled(bool on) {
    if (enabled_.exchange(on) != on) watchers_.notify();
  }

 private:
  const bool tells_;
  std::atomic<bool> enabled_{false};
  Subscribers<> watchers_;
};

}  // namespace platform::sim
