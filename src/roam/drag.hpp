#pragma once
// Where a dragged pet's box may go: inside an area, with room for its bubble above.
#include <optional>

#include "roam/place/layout.hpp"

namespace roam {

// Points kept clear below the top of the area, for the pet's bubble.
inline constexpr double BUBBLE_ROOM = 40;

// The rectangle as a square of `box` points, clamped into the area (y upward).
place::Rect fit_box(const place::Rect& area, double box, place::Rect rect);
// Moved dx to the right and dy down (the page's y axis points down), then fitted;
// absent when an offset is not finite.
std::optional<place::Rect> drag_move(const place::Rect& area, double box, const place::Rect& rect, double dx,
                                     double dy);

}  // namespace roam
