#pragma once
// The managed windows front to back from the window manager's client stacking, with
// their owner pid and geometry, and the tops of the monitors. Points are X pixels divided
// by GDK_SCALE; y runs down from the top of the primary monitor.
//
// Layers: normal windows and dialogs 0; keep-above and utility-like windows 3 (floating);
// dock windows 24 when they sit at the top of a monitor (a top bar, like the menu bar)
// and 20 elsewhere (side or bottom docks). Desktop windows and windows not viewable are
// not on screen.
#include "platform/window_list.hpp"

namespace platform::linux_impl {

class XDesktop;

class EwmhWindowList final : public WindowList {
 public:
  explicit EwmhWindowList(XDesktop& x) : x_(x) {}
  std::optional<std::vector<WindowInfo>> on_screen_windows() const override;
  std::vector<double> display_tops() const override;

 private:
  XDesktop& x_;
};

}  // namespace platform::linux_impl
