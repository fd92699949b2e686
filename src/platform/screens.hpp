#pragma once
// The displays and the mouse pointer, in logical points with y growing upwards from the
// bottom-left corner of the main display (the geometry.hpp convention).
#include <functional>
#include <optional>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/subscription.hpp"

namespace platform {

struct Monitor {
  Rect frame;
  // The frame without the menu bar, docks and panels.
  Rect work_area;
  // Pixels per point.
  double scale = 1;
  // Points between the frame's top edge and the work area's top edge.
  double top_inset = 0;
  bool operator==(const Monitor&) const = default;
};

// All calls: main thread.
class Screens {
 public:
  virtual ~Screens() = default;
  // In the order the window system lists them; empty when it lists none.
  virtual std::vector<Monitor> monitors() const = 0;
  // The display holding the origin; absent when there is none.
  virtual std::optional<Monitor> main_display() const = 0;
  // Absent when the pointer cannot be read.
  virtual std::optional<Point> pointer() const = 0;
  // fn runs on the main thread when displays come, go or change their geometry.
  virtual Subscription subscribe(std::function<void()> fn) = 0;
};

// The windowing layer's own space: origin at the top-left of the main display, y growing
// downwards, in points. `main_height` is the main display's height in points.
inline Point to_top_left(Point p, double main_height) { return {p.x, main_height - p.y}; }
inline Rect to_top_left(Rect r, double main_height) {
  return {{r.origin.x, main_height - (r.origin.y + r.size.height)}, r.size};
}
// Both conversions are their own inverse.
inline Point from_top_left(Point p, double main_height) { return to_top_left(p, main_height); }
inline Rect from_top_left(Rect r, double main_height) { return to_top_left(r, main_height); }

}  // namespace platform
