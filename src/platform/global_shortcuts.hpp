#pragma once
// System-wide shortcuts of the framework's own backend: a main key under an exact set of
// modifier kinds, claimed for this application alone. Unlike the event tap it cannot see
// the fn key, tell the two sides of a modifier apart, or take a modifier-only shortcut.
#include <compare>
#include <cstdint>
#include <functional>

#include "platform/platform_error.hpp"

namespace platform {

struct GlobalHotkey {
  std::uint64_t modifiers = 0;  // tap_flags bits among CONTROL, ALTERNATE, SHIFT, COMMAND
  std::uint16_t key_code = 0;   // the Mac layout's virtual key code, as the event tap's
  bool operator==(const GlobalHotkey&) const = default;
  auto operator<=>(const GlobalHotkey&) const = default;
};

// Called with the registered hotkey, true on its press and false on its release. Runs on
// the facility's event thread, never under a facility lock: it may register and unregister.
using GlobalHotkeyHandler = std::function<void(const GlobalHotkey& hotkey, bool pressed)>;

// All calls: any thread.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Errors: "exists" when this application holds it already, "refused" when another
  // program does or the system takes no shortcuts, "unsupported" without a session.
  [[nodiscard]] virtual PResult<void> register_shortcut(const GlobalHotkey& hotkey, GlobalHotkeyHandler handler) = 0;
  // "not_found" when it is not registered; the handler is dropped.
  [[nodiscard]] virtual PResult<void> unregister_shortcut(const GlobalHotkey& hotkey) = 0;
  virtual bool is_registered(const GlobalHotkey& hotkey) const = 0;
};

}  // namespace platform
