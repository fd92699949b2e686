#pragma once
// The frontmost application as the window manager publishes it: the active window's
// owner pid and its WM_CLASS class as the bundle id (this process's own windows answer
// the app's own id). Hiding iconifies this process's windows so the window manager
// hands the focus back to the window before them.
#include <memory>
#include <optional>

#include "platform/linux/x_desktop.hpp"
#include "platform/workspace.hpp"

namespace platform::linux_impl {

inline constexpr const char* OWN_BUNDLE_ID = "app.mirn.mac";

// The window the window manager made active, with its application.
struct ActiveWindow {
  XId window = 0;
  RunningApp app;
};

class EwmhWorkspace final : public Workspace {
 public:
  explicit EwmhWorkspace(XDesktop& x);
  ~EwmhWorkspace() override;
  std::optional<RunningApp> frontmost() const override;
  // Any thread; nullopt exactly when frontmost() has none.
  std::optional<ActiveWindow> active() const;
  int own_pid() const override;
  // Main thread.
  void hide_own_app() override;
  void unhide_own_app_without_activation() override;

 private:
  struct Hidden;
  XDesktop& x_;
  std::unique_ptr<Hidden> hidden_;  // main thread only
};

}  // namespace platform::linux_impl
