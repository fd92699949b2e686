#pragma once
// Secure keyboard entry: while some program holds it (a password field, a terminal's
// secure entry), key presses and releases no longer reach the session's event taps, so
// keyed hotkeys of the own engine go silent without any error. Modifier changes, mouse
// buttons and the framework's global shortcuts still arrive.

namespace platform {

// Any thread.
class SecureInput {
 public:
  virtual ~SecureInput() = default;
  virtual bool enabled() const = 0;
};

}  // namespace platform
