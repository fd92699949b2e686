#pragma once
// Shadow bindings. While secure entry is stuck the own engine's tap sees no key presses,
// so every binding with a main key goes silent; modifier-only and mouse bindings keep
// working. The reconcile covers the silent ones with registrations of the same binding
// id through the framework's global shortcuts, which still fire, and records which are
// covered exactly, which only widened to either side, and which cannot be covered.
#include <expected>
#include <functional>
#include <string>

#include "settings/binding.hpp"

namespace secure_input {

class SecureInputService;

// The shortcut subsystem's side of the shadows.
class ShadowRegistrar {
 public:
  virtual ~ShadowRegistrar() = default;
  // initialize_shortcuts has set the bindings up.
  virtual bool shortcuts_initialized() = 0;
  // Through the framework's global shortcuts, whichever backend is selected; the
  // binding's current_binding holds the shadow's text. A press fires only while
  // `stands_in` answers true, a release only when its press fired. Errors are their text.
  [[nodiscard]] virtual std::expected<void, std::string> register_shadow(const settings::ShortcutBinding& shadow,
                                                                         std::function<bool()> stands_in) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> unregister_shadow(const settings::ShortcutBinding& shadow) = 0;
};

// Brings the shadows in line with the settings, the backend, the running dictation and
// the stretch; then recomputes the tray and emits the status. Runs on the caller's thread;
// reconciles never overlap.
void reconcile_fallback(SecureInputService& service);
// reconcile_fallback as a detached job.
void spawn_reconcile(SecureInputService& service);

// The dictation's cancel key became live or went away: records it and, while the
// stretch is sustained, reconciles in the background so its shadow follows.
void set_cancel_active(SecureInputService& service, bool active);

}  // namespace secure_input
