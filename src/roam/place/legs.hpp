#pragma once
// A walk along the perimeter and its split into straight legs, with a 5-tick turn in
// place at every corner it rounds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "roam/place/edge.hpp"
#include "roam/place/perimeter.hpp"
#include "utils/clock.hpp"

namespace roam::place {

// One walk step; a walk of n ticks lasts n × TICK.
inline constexpr std::chrono::milliseconds TICK{167};
// Ticks the pet pauses at a corner it rounds.
inline constexpr std::uint32_t TURN_TICKS = 5;

struct Walk {
  utils::Clock::Instant start;
  std::uint32_t from = 0;  // perimeter position at the start
  std::int32_t dir = 1;    // +1 counterclockwise, -1 clockwise
  std::uint32_t steps = 0;
  Edge start_edge = Edge::Bottom;  // the wall the pet stood on when it started
  bool operator==(const Walk&) const = default;
};

struct Leg {
  std::uint32_t t = 0;     // walk tick at which the leg starts
  std::uint32_t from = 0;  // position at its start
  std::uint32_t n = 0;     // length in ticks
  Edge edge = Edge::Bottom;  // the wall it runs along; for a turn, the wall being left
  bool turn = false;
  bool operator==(const Leg&) const = default;
};

std::vector<Leg> legs(const Walk& walk, const Perimeter& perimeter);
// The end tick of the last leg; 0 for a walk without legs.
std::uint32_t walk_ticks(const std::vector<Leg>& walk_legs);
std::uint32_t walk_ticks(const Walk& walk, const Perimeter& perimeter);

// Where a pet stands.
struct Standing {
  std::uint32_t pos = 0;
  Edge edge = Edge::Bottom;
  bool operator==(const Standing&) const = default;
};
// Where the walk has brought the pet after k ticks (a turn under way leaves it on the
// corner, already facing the next wall).
Standing settle(const Walk& walk, const Perimeter& perimeter, std::uint32_t k);

// The leg under way at walk tick `tick`: the first that has not ended, or the last one.
std::optional<Leg> leg_at(const std::vector<Leg>& walk_legs, std::uint32_t tick);

// Whole ticks from the walk's start to `now`: 0 before the start.
std::uint32_t ticks_since(const Walk& walk, utils::Clock::Instant now);

}  // namespace roam::place
