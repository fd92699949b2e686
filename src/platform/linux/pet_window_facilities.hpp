#pragma once
// The pet window's main-loop facilities on X11: GLib timeouts for the walk timer, and
// XInput2 raw button presses of the root window for the mouse look. No toolkit type
// appears here.
#include <memory>

#include "platform/compositing.hpp"
#include "platform/main_loop_timer.hpp"
#include "platform/mouse_monitor.hpp"
#include "platform/screens.hpp"

namespace platform::linux_impl {

// GLib has no tolerance: its timeouts are already coalesced per second at worst, so the
// tolerance is only kept.
class GlibMainLoopTimers final : public MainLoopTimers {
 public:
  Subscription repeat(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance,
                      std::function<bool()> tick) override;
};

// Presses are seen on a connection and thread of their own (raw events leave the press
// with the application under the pointer) and handed to the main loop, where the pointer
// is read from `screens`.
class Xi2MouseMonitor final : public MouseMonitor {
 public:
  explicit Xi2MouseMonitor(const Screens& screens) : screens_(screens) {}
  ~Xi2MouseMonitor() override;
  std::optional<Subscription> watch(std::function<void(const MousePress&)> fn) override;

  struct Watch;

 private:
  const Screens& screens_;
  std::shared_ptr<Watch> watch_;
};

// The default screen's compositing manager, as GDK sees it (the manager's selection);
// kept current by GDK's change signal. Created on the main thread.
class GdkCompositing final : public Compositing {
 public:
  GdkCompositing();
  ~GdkCompositing() override;
  bool composited() const override;
  Subscription subscribe(std::function<void()> fn) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::linux_impl
