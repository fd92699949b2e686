#pragma once
// Displays and pointer from GDK (GdkMonitor, GdkSeat). GDK measures in application
// pixels (points) from the top-left of the X screen, y downwards; this is the one place
// that turns them into y-up points from the primary monitor's bottom-left corner.
// Main thread only.
#include <memory>
#include <optional>

#include "platform/screens.hpp"

namespace platform::linux_impl {

class GdkScreens final : public Screens {
 public:
  GdkScreens();
  ~GdkScreens() override;
  GdkScreens(const GdkScreens&) = delete;
  GdkScreens& operator=(const GdkScreens&) = delete;

  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> main_display() const override;
  std::optional<Point> pointer() const override;
  Subscription subscribe(std::function<void()> fn) override;

  // A rectangle in X screen coordinates (y down) to y-up points, and back; absent without
  // a monitor to measure from.
  std::optional<Rect> from_x(Rect x_rect) const;
  std::optional<Rect> to_x(Rect y_up) const;

  struct Listeners;

 private:
  std::unique_ptr<Listeners> listeners_;
};

}  // namespace platform::linux_impl
