#pragma once
// System-wide shortcuts of the framework's own backend, named by their text form
// (e.g. "CommandOrControl+Shift+Space").
#include <functional>
#include <string>

#include "platform/platform_error.hpp"
#include "platform/subscription.hpp"

namespace platform {

// All calls: any thread; callbacks on the main thread.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  [[nodiscard]] virtual PResult<void> register_shortcut(const std::string& shortcut) = 0;
  [[nodiscard]] virtual PResult<void> unregister_shortcut(const std::string& shortcut) = 0;
  virtual bool is_registered(const std::string& shortcut) const = 0;
  // fn gets the shortcut text and true on press, false on release.
  virtual Subscription subscribe(std::function<void(const std::string& shortcut, bool pressed)> fn) = 0;
};

}  // namespace platform
