/*
 * Holds scripted displays and a pointer behind one mutex and hands out copies. Replacing the
 * displays notifies subscribers; moving the pointer does not.
 */
#include "platform/sim/sim_screens.hpp"

namespace platform::sim {

namespace {
constexpr double MENU_BAR = 25;
}

Monitor SimScreens::display(Point origin, double width, double height, double scale) {
  Monitor m;
  m.frame = Rect{origin, {width, height}};
  // With y pointing up, cutting the height takes the bar off the top: a 900-point display keeps
  // 875 from the same origin.
  m.work_area = Rect{origin, {width, height - MENU_BAR}};
  m.scale = scale;
  m.top_inset = MENU_BAR;
  return m;
}

// One 1440 × 900 display, the pointer in its middle.
SimScreens::SimScreens()
    : monitors_{display({0, 0}, 1440, 900)}, main_(0), pointer_(Point{720, 450}) {}

std::vector<Monitor> SimScreens::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<Monitor> SimScreens::main_display() const {
  std::lock_guard lock(mutex_);
  // The index is checked on each read because set_monitors() stores it unchecked.
  if (!main_ || *main_ >= monitors_.size()) return std::nullopt;
  return monitors_[*main_];
}

std::optional<Point> SimScreens::pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

Subscription SimScreens::subscribe(std::function<void()> fn) { return changed_.add(std::move(fn)); }

void SimScreens::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> main_index) {
  {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
    main_ = main_index;
  }
  // Notified after the lock is released, since a subscriber that reads monitors() would otherwise
  // deadlock.
  changed_.notify();
}

void SimScreens::set_pointer(std::optional<Point> pointer) {
  std::lock_guard lock(mutex_);
  pointer_ = pointer;
}

}  // namespace platform::sim
