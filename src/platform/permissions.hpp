#pragma once
// Privacy permissions: microphone authorisation and Accessibility trust.
#include "platform/platform_error.hpp"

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
};

}  // namespace platform
