/*
 * Turns a walk round the perimeter into a list of timed legs and answers questions about ticks
 * from it. legs() makes each leg start at the tick where the one before it ends, and the lookups
 * rely on that order. Nothing is stored between calls, so settle() and the walk_ticks() that takes
 * a Walk rebuild the list.
 */
#include "roam/place/legs.hpp"

#include <algorithm>
#include <limits>

namespace roam::place {

std::vector<Leg> legs(const Walk& walk, const Perimeter& perimeter) {
  std::vector<Leg> out;
  std::uint32_t t = 0;
  std::uint32_t done = 0;
  std::uint32_t p = wrap(perimeter, walk.from);
  Edge previous = walk.start_edge;
  bool forward = walk.dir >= 0;
  while (done < walk.steps) {
    // The cell the next step leaves from decides the wall: walking clockwise from a
    // corner, the pet is already on the wall before it.
    std::uint32_t leaving = forward ? p : wrap(perimeter, static_cast<std::int64_t>(p) - 1);
    Edge wall = wall_of(perimeter, leaving);
    // The first pass compares with start_edge, so a walk can open with a turn. With across 10 and
    // up 8, five steps forward from 8 on the bottom wall give 2 steps, a turn over ticks 2 to 6
    // and 3 steps on the right wall, 10 ticks in all.
    if (wall != previous) {
      out.push_back({t, p, TURN_TICKS, previous, true});
      t += TURN_TICKS;
    }
    std::uint32_t to_corner = forward ? distance_ahead(perimeter, p) : distance_back(perimeter, p);
    std::uint32_t n = std::min(to_corner, walk.steps - done);
    out.push_back({t, p, n, wall, false});
    p = wrap(perimeter, static_cast<std::int64_t>(p) + (forward ? 1 : -1) * static_cast<std::int64_t>(n));
    done += n;
    t += n;
    previous = wall;
  }
  return out;
}

std::uint32_t walk_ticks(const std::vector<Leg>& walk_legs) {
  if (walk_legs.empty()) return 0;
  return walk_legs.back().t + walk_legs.back().n;
}

std::uint32_t walk_ticks(const Walk& walk, const Perimeter& perimeter) { return walk_ticks(legs(walk, perimeter)); }

Standing settle(const Walk& walk, const Perimeter& perimeter, std::uint32_t k) {
  std::vector<Leg> all = legs(walk, perimeter);
  // A tick on a boundary counts with the leg that ends there, hence the step back from `after`. k
  // = 0 or an empty list gives the start.
  auto after = std::find_if(all.begin(), all.end(), [k](const Leg& leg) { return leg.t >= k; });
  if (after == all.begin()) return {wrap(perimeter, walk.from), walk.start_edge};
  const Leg& leg = *std::prev(after);
  if (leg.turn) return {leg.from, after == all.end() ? leg.edge : after->edge};
  std::int64_t moved = std::min<std::int64_t>(static_cast<std::int64_t>(k) - leg.t, leg.n);
  return {wrap(perimeter, static_cast<std::int64_t>(leg.from) + (walk.dir >= 0 ? moved : -moved)), leg.edge};
}

std::optional<Leg> leg_at(const std::vector<Leg>& walk_legs, std::uint32_t tick) {
  if (walk_legs.empty()) return std::nullopt;
  for (const Leg& leg : walk_legs) {
    // Unlike in settle(), a boundary tick belongs to the leg that starts there.
    if (leg.t + leg.n > tick) return leg;
  }
  return walk_legs.back();
}

std::uint32_t ticks_since(const Walk& walk, utils::Clock::Instant now) {
  if (now <= walk.start) return 0;
  auto ticks = (now - walk.start) / TICK;
  return static_cast<std::uint32_t>(std::min<decltype(ticks)>(ticks, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace roam::place
