#pragma once
// Secure keyboard entry: while some program holds it (a password field, a terminal's
// secure entry), key presses and releases no longer reach the session's event taps, so
// keyed hotkeys of the own engine go silent without any error. Modifier changes, mouse
// buttons and the framework's global shortcuts still arrive.

#include <functional>
#include <optional>

#include "platform/subscription.hpp"

namespace platform {

// Any thread.
class SecureInput {
 public:
  virtual ~SecureInput() = default;
  virtual bool enabled() const = 0;
  // A platform that tells of every change of secure entry calls `changed` (on any thread)
  // for each while the subscription lives. Nothing: it cannot, and whoever follows it
  // samples on a timer.
  virtual std::optional<Subscription> watch(std::function<void()> changed) {
    (void)changed;
    return std::nullopt;
  }
};

}  // namespace platform
