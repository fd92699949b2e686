#include "roam/drag.hpp"

#include <algorithm>
#include <cmath>

namespace roam {

place::Rect fit_box(const place::Rect& area, double box, place::Rect rect) {
  rect.w = box;
  rect.h = box;
  // The outer max keeps the clamp's upper bound from falling below its lower one when the area is
  // too small: height 100, box 80 and y 0 give -20, raised to 0.
  const double max_x = std::max(area.x, area.x + area.w - box);
  const double max_y = std::max(area.y, area.y + area.h - box - BUBBLE_ROOM);
  rect.x = std::clamp(rect.x, area.x, max_x);
  rect.y = std::clamp(rect.y, area.y, max_y);
  return rect;
}

std::optional<place::Rect> drag_move(const place::Rect& area, double box, const place::Rect& rect, double dx,
                                     double dy) {
  // A NaN offset would pass through the clamp and stay in the rectangle.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  place::Rect moved = rect;
  moved.x += dx;
  moved.y -= dy;
  return fit_box(area, box, moved);
}

}  // namespace roam
