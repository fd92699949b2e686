/*
 * Converts between perimeter positions, walls and cells, and measures the way to the next corner.
 * Positions run along the bottom, up the right wall, back along the top and down the left one, and
 * every offset here follows from that order. wrap() brings sums and differences back into one lap;
 * it divides by per(), so a perimeter of zero length must not reach it.
 */
#include "roam/place/perimeter.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace roam::place {

namespace {

std::array<std::uint32_t, 4> corners(const Perimeter& p) {
  return {0, p.across, p.across + p.up, 2 * p.across + p.up};
}

// round(v × to / from), at most `to`; 0 when `from` is 0.
std::uint32_t scale_coord(std::uint32_t v, std::uint32_t from, std::uint32_t to) {
  if (from == 0) return 0;
  double scaled = std::round(static_cast<double>(v) * static_cast<double>(to) / static_cast<double>(from));
  return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(to)));
}

}  // namespace

Edge wall_of(const Perimeter& p, std::uint32_t pos) {
  if (pos < p.across) return Edge::Bottom;
  if (pos < p.across + p.up) return Edge::Right;
  if (pos < 2 * p.across + p.up) return Edge::Top;
  return Edge::Left;
}

Cell cell_of(const Perimeter& p, std::uint32_t pos) {
  switch (wall_of(p, pos)) {
    case Edge::Bottom:
      return {pos, 0};
    case Edge::Right:
      return {p.across, pos - p.across};
    case Edge::Top:
      // x falls as the position grows: with across 10 and up 8, position 20 has x = 28 - 20 = 8.
      return {2 * p.across + p.up - pos, p.up};
    case Edge::Left:
      break;
  }
  return {0, p.per() - pos};
}

std::uint32_t distance_ahead(const Perimeter& p, std::uint32_t pos) {
  std::uint32_t per = p.per();
  std::uint32_t best = per;
  for (std::uint32_t c : corners(p)) {
    std::uint32_t d = wrap(p, static_cast<std::int64_t>(c) - pos);
    // A distance of 0 means `pos` is on this corner. Counted as a whole lap it loses to the next
    // corner, so legs() never gets an empty leg.
    best = std::min(best, d == 0 ? per : d);
  }
  return best;
}

std::uint32_t distance_back(const Perimeter& p, std::uint32_t pos) {
  std::uint32_t per = p.per();
  std::uint32_t best = per;
  for (std::uint32_t c : corners(p)) {
    std::uint32_t d = wrap(p, static_cast<std::int64_t>(pos) - c);
    best = std::min(best, d == 0 ? per : d);
  }
  return best;
}

std::uint32_t wrap(const Perimeter& p, std::int64_t pos) {
  auto per = static_cast<std::int64_t>(p.per());
  // The remainder takes the sign of `pos`: on a lap of 36, -1 stays -1 and becomes 35 below.
  std::int64_t r = pos % per;
  return static_cast<std::uint32_t>(r < 0 ? r + per : r);
}

std::uint32_t remap(const Perimeter& old_perimeter, const Perimeter& new_perimeter, std::uint32_t pos, Edge edge) {
  Cell old_cell = cell_of(old_perimeter, pos);
  std::uint32_t x = scale_coord(old_cell.x, old_perimeter.across, new_perimeter.across);
  std::uint32_t y = scale_coord(old_cell.y, old_perimeter.up, new_perimeter.up);
  const Perimeter& n = new_perimeter;
  // The wall comes from `edge`, because wall_of() would move a pet that has just reached a corner
  // onto the next wall.
  switch (edge) {
    case Edge::Bottom:
      return wrap(n, x);
    case Edge::Right:
      return wrap(n, static_cast<std::int64_t>(n.across) + y);
    case Edge::Top:
      return wrap(n, static_cast<std::int64_t>(2 * n.across + n.up) - x);
    case Edge::Left:
      break;
  }
  // y = 0 gives a whole lap here, which wrap() turns into position 0.
  return wrap(n, static_cast<std::int64_t>(n.per()) - y);
}

}  // namespace roam::place
