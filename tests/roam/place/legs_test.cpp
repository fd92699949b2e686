// Walks split into legs with a turn at each corner, where a stopped walk leaves the pet,
// and how a position survives a change of display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roam/place/legs.hpp"

namespace {

using roam::place::Edge;
using roam::place::Leg;
using roam::place::Perimeter;
using roam::place::Standing;
using roam::place::Walk;

// Positions run anticlockwise from the bottom-left corner: bottom 0 to 100, right wall to 150, top
// to 250, left wall back to 0 at 300. A corner's number belongs to two walls, so an edge always
// goes with it.
const Perimeter P{100, 50};  // per 300; corners 0, 100, 150, 250

// dir is 1 for anticlockwise, -1 for clockwise. The start time stays at its default, as legs and
// settle count in ticks.
Walk walk(std::uint32_t from, std::int32_t dir, std::uint32_t steps, Edge start_edge) {
  return Walk{{}, from, dir, steps, start_edge};
}

TEST(Legs, TurnsAtEveryCorner) {
  struct Case {
    std::string name;
    Walk w;
    std::vector<Leg> legs;
  };
  // A leg reads start tick, position, length in ticks, edge, turn. A step takes one tick and a
  // turn five, so 10 steps from 97 are 3 to the corner, 5 turning on the spot and 7 up the right
  // wall. A turn leg carries the edge being left.
  const std::vector<Case> cases{
      {"along the bottom", walk(10, 1, 20, Edge::Bottom), {{0, 10, 20, Edge::Bottom, false}}},
      {"round the bottom-right corner",
       walk(97, 1, 10, Edge::Bottom),
       {{0, 97, 3, Edge::Bottom, false}, {3, 100, 5, Edge::Bottom, true}, {8, 100, 7, Edge::Right, false}}},
      {"from the bottom-right corner while on the bottom",
       walk(100, 1, 4, Edge::Bottom),
       {{0, 100, 5, Edge::Bottom, true}, {5, 100, 4, Edge::Right, false}}},
      {"from the bottom-right corner clockwise stays on the bottom",
       walk(100, -1, 4, Edge::Bottom),
       {{0, 100, 4, Edge::Bottom, false}}},
      {"clockwise from the origin turns up the left wall",
       walk(0, -1, 3, Edge::Bottom),
       {{0, 0, 5, Edge::Bottom, true}, {5, 0, 3, Edge::Left, false}}},
      {"a whole lap",
       walk(50, 1, 300, Edge::Bottom),
       {{0, 50, 50, Edge::Bottom, false},
        {50, 100, 5, Edge::Bottom, true},
        {55, 100, 50, Edge::Right, false},
        {105, 150, 5, Edge::Right, true},
        {110, 150, 100, Edge::Top, false},
        {210, 250, 5, Edge::Top, true},
        {215, 250, 50, Edge::Left, false},
        {265, 0, 5, Edge::Left, true},
        {270, 0, 50, Edge::Bottom, false}}},
      {"no steps, no legs", walk(10, 1, 0, Edge::Bottom), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roam::place::legs(c.w, P), c.legs);
    // The last leg's start plus its length is the whole duration: the lap's 300 steps and four
    // turns end at 270 + 50 = 320.
    std::uint32_t ticks = c.legs.empty() ? 0 : c.legs.back().t + c.legs.back().n;
    EXPECT_EQ(roam::place::walk_ticks(c.w, P), ticks);
  }
}

TEST(Legs, SettleWhereTheWalkHasGot) {
  const Walk corner = walk(97, 1, 10, Edge::Bottom);  // 3 along, 5 turning, 7 up
  struct Case {
    std::string name;
    std::uint32_t k;
    Standing at;
  };
  // The climb begins at tick 8, so tick 10 gives 102; tick 99 is held at the walk's end, 107.
  const std::vector<Case> cases{
      {"after 0 ticks where it began", 0, {97, Edge::Bottom}},
      {"two steps along", 2, {99, Edge::Bottom}},
      {"at the corner before turning", 3, {100, Edge::Bottom}},
      {"turning: on the corner, facing up", 4, {100, Edge::Right}},
      {"two steps up", 10, {102, Edge::Right}},
      {"past the end", 99, {107, Edge::Right}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roam::place::settle(corner, P, c.k), c.at);
  }
  // Clockwise across the origin: 2 steps reach 0, 5 ticks turn, and the other 5 wrap from 300 down
  // to 295.
  EXPECT_EQ(roam::place::settle(walk(2, -1, 10, Edge::Bottom), P, 12), (Standing{295, Edge::Left}));
}

TEST(Legs, LegUnderWayAndTicks) {
  auto all = roam::place::legs(walk(97, 1, 10, Edge::Bottom), P);
  EXPECT_EQ(roam::place::leg_at(all, 0)->t, 0u);
  // Tick 3 is already the turn, since a leg covers its start tick but not its end. From tick 15
  // on, the last leg is returned.
  EXPECT_TRUE(roam::place::leg_at(all, 3)->turn);
  EXPECT_EQ(roam::place::leg_at(all, 15)->edge, Edge::Right);
  EXPECT_EQ(roam::place::leg_at(all, 400)->edge, Edge::Right);
  EXPECT_FALSE(roam::place::leg_at({}, 0));

  Walk w = walk(0, 1, 10, Edge::Bottom);
  w.start = utils::Clock::Instant{} + std::chrono::seconds{100};
  // A time before the start counts as 0 and part ticks are dropped. A tick of 167 ms fits both
  // results below: 1000 / 167 rounds down to 5, 334 / 167 is exactly 2.
  EXPECT_EQ(roam::place::ticks_since(w, w.start - std::chrono::seconds{1}), 0u);
  EXPECT_EQ(roam::place::ticks_since(w, w.start + std::chrono::seconds{1}), 5u);
  EXPECT_EQ(roam::place::ticks_since(w, w.start + std::chrono::milliseconds{334}), 2u);
}

TEST(Perimeter, RemapKeepsThePlaceOnItsWall) {
  struct Case {
    std::string name;
    Perimeter from;
    Perimeter to;
    std::uint32_t pos;
    Edge edge;
    std::uint32_t expected;
  };
  // The share of the wall is kept, not the distance: 290 is 40 of the left wall's 50 units, so on
  // a wall of 100 it becomes 300 + 80 = 380.
  const std::vector<Case> cases{
      {"halfway along the top onto a display twice as wide", {100, 50}, {200, 50}, 200, Edge::Top, 350},
      {"middle of the bottom", {100, 50}, {60, 30}, 50, Edge::Bottom, 30},
      {"up the right wall", {100, 50}, {100, 100}, 125, Edge::Right, 150},
      {"left wall", {100, 50}, {100, 100}, 290, Edge::Left, 380},
      {"the origin stays the origin on the left wall", {100, 50}, {40, 20}, 0, Edge::Left, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t pos = roam::place::remap(c.from, c.to, c.pos, c.edge);
    EXPECT_EQ(pos, c.expected);
    // The left wall ends at the origin, so a result there has to wrap to 0 and never equal the
    // perimeter.
    EXPECT_LT(pos, c.to.per());
  }
  // Halfway along the top wall stays halfway.
  EXPECT_EQ(roam::place::cell_of({200, 50}, 350).x, 100u);
}

}  // namespace
