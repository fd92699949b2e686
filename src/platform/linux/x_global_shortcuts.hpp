#pragma once
// The framework's global shortcuts on X11: a passive key grab on the root window for each
// hotkey, under its modifier mask and every Caps Lock / Num Lock variant of it, on a
// connection of its own whose thread turns the grabbed presses and releases into handler
// calls. Opened with the first registration; without a display every registration answers
// "unsupported".
#include <map>
#include <memory>
#include <mutex>

#include "platform/global_shortcuts.hpp"

namespace platform::linux_impl {

class XGlobalShortcuts final : public GlobalShortcuts {
 public:
  XGlobalShortcuts();
  ~XGlobalShortcuts() override;
  XGlobalShortcuts(const XGlobalShortcuts&) = delete;
  XGlobalShortcuts& operator=(const XGlobalShortcuts&) = delete;

  PResult<void> register_shortcut(const GlobalHotkey& hotkey, GlobalHotkeyHandler handler) override;
  PResult<void> unregister_shortcut(const GlobalHotkey& hotkey) override;
  bool is_registered(const GlobalHotkey& hotkey) const override;

  struct Connection;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Connection> connection_;  // shared with its event thread
};

}  // namespace platform::linux_impl
