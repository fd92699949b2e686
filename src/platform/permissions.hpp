#pragma once
// Privacy permissions: microphone authorisation and Accessibility trust.
#include <functional>
#include <optional>

#include "platform/platform_error.hpp"
#include "platform/subscription.hpp"

namespace platform {

// The capture-device authorisation status, numbered as the system numbers it.
enum class MicStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorised = 3 };

// Any thread.
class Permissions {
 public:
  virtual ~Permissions() = default;
  virtual MicStatus microphone_status() const = 0;
  // Shows the system prompt when not determined; the answer arrives later through
  // microphone_status().
  virtual void request_microphone() = 0;
  virtual bool accessibility_trusted() const = 0;
  // Asks the system to show its Accessibility prompt.
  virtual void request_accessibility() = 0;
  virtual bool input_monitoring_granted() const = 0;
  // A platform that tells of every change of the Accessibility grant calls `changed` (on
  // any thread) for each while the subscription lives. Nothing: it cannot, and whoever
  // follows the grant asks again on a timer.
  virtual std::optional<Subscription> watch_accessibility(std::function<void()> changed) {
    (void)changed;
    return std::nullopt;
  }
  // The same for the microphone authorisation.
  virtual std::optional<Subscription> watch_microphone(std::function<void()> changed) {
    (void)changed;
    return std::nullopt;
  }
};

}  // namespace platform
