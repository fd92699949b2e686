#pragma once
// Positions on the walkable perimeter: numbered counterclockwise from the lower-left
// corner of the usable rectangle, one per cell step of the box's origin. A perimeter of
// fewer than 8 steps each way never exists (the layout reports no room), so `per()` is
// never 0 where these functions run.
#include <cstdint>

#include "roam/place/edge.hpp"

namespace roam::place {

struct Perimeter {
  std::uint32_t across = 0;  // cell steps along the bottom and top walls
  std::uint32_t up = 0;      // cell steps along the right and left walls
  std::uint32_t per() const { return 2 * (across + up); }
  bool operator==(const Perimeter&) const = default;
};

// A cell coordinate of the box's origin, in steps from the lower-left corner.
struct Cell {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const Cell&) const = default;
};

// The wall a position lies on; each corner belongs to the wall that starts there.
Edge wall_of(const Perimeter& p, std::uint32_t pos);
// The cell of a position. A corner gives the same cell whichever wall it is counted with.
Cell cell_of(const Perimeter& p, std::uint32_t pos);

// Steps from `pos` forward (+1) to the next corner; a corner under the pet counts as a
// whole lap ahead. `distance_back` is the same clockwise.
std::uint32_t distance_ahead(const Perimeter& p, std::uint32_t pos);
std::uint32_t distance_back(const Perimeter& p, std::uint32_t pos);

// (pos + delta) wrapped into 0..per-1.
std::uint32_t wrap(const Perimeter& p, std::int64_t pos);

// The pet's position on a new perimeter: its cell scaled to the new size and rebuilt on
// the wall it stands on (`edge` does not change). The caller keeps `pos` when the size
// is unchanged and places a first-time pet itself.
std::uint32_t remap(const Perimeter& old_perimeter, const Perimeter& new_perimeter, std::uint32_t pos, Edge edge);

}  // namespace roam::place
