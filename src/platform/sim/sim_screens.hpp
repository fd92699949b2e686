#pragma once
// Simulated displays and pointer, scripted by tests; reads are not logged (placements read
// them all the time), changes notify the subscribers.
#include <mutex>

#include "platform/screens.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

class SimScreens final : public Screens {
 public:
  SimScreens();

  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> main_display() const override;
  std::optional<Point> pointer() const override;
  Subscription subscribe(std::function<void()> fn) override;

  // Replaces the displays; `main_index` names the main one (none: no main display).
  // Notifies the subscribers on the calling thread.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> main_index = 0);
  void set_pointer(std::optional<Point> pointer);

  // A display of `width` × `height` points at `origin` (y-up) with a menu bar of 25 points
  // on top and no dock.
  static Monitor display(Point origin, double width, double height, double scale = 2);

 private:
  mutable std::mutex mutex_;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> main_;
  std::optional<Point> pointer_;
  Subscribers<> changed_;
};

}  // namespace platform::sim
