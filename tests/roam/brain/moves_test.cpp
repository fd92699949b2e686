// Strolls in each mode, the greeting, and a pet whose display changes under it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "roam/brain/moves.hpp"
#include "pet_harness.hpp"

namespace {

using namespace roam_test;
using namespace roam::brain;
using roam::place::Edge;

// Places are counted in steps round the screen from the bottom left corner: bottom 0 to 463, right
// to 746, top to 1209, left to 1492, where the count wraps to 0. Direction 1 raises the place, -1
// lowers it.
constexpr std::uint32_t ACROSS = 463;
constexpr std::uint32_t UP = 283;
constexpr std::uint32_t PER = 2 * (ACROSS + UP);

// The walk has meaning only when walked is true.
struct Planned {
  bool walked = false;
  Walk walk;
};

// One walk planned from the given place with the given seed.
Planned plan(Mode mode, std::uint32_t pos, Edge edge, std::uint64_t seed, bool round = false, std::int32_t last_dir = 1) {
  Pet pet(seed_of(seed));
  // The state is set by hand and no tick runs, so the plan depends on these values and the seed
  // alone.
  pet.state.mode = mode;
  pet.state.pos = pos;
  pet.state.edge = edge;
  pet.state.round_pending = round;
  pet.state.last_dir = last_dir;
  Planned out;
  out.walked = plan_stroll(pet.state, pet.clock.now());
  // Read only after a successful plan, since std::get throws when the act is not a walk.
  if (out.walked) out.walk = std::get<act::Walk>(pet.state.act).walk;
  return out;
}

// An upper bound on the steps of one walk: the mode's longest walking time over the step time, cut
// to a whole number, plus one for rounding. A limit of 15 s would give 15 / 0.167 = 89.8, so 89 +
// 1 = 90.
std::uint32_t cap_bound(Mode mode) {
  return static_cast<std::uint32_t>(mode_table(mode).walk.hi.count() / 0.167) + 1;
}

// The pet stands on the last step of the bottom wall, where walking on means climbing the right
// wall. It may turn back or make a round excursion, and over 200 seeds both must occur often
// enough.
TEST(Strolls, BottomRightEndTurnsBackWhenThereIsNoRoomAhead) {
  int bottom = 0;
  int round = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    Planned p = plan(Mode::Office, ACROSS, Edge::Bottom, seed);
    ASSERT_TRUE(p.walked);
    if (p.walk.dir < 0) {
      ++bottom;  // along the bottom wall, never more than the wall holds
      EXPECT_LE(p.walk.steps, ACROSS);
    } else {
      ++round;  // a round excursion up the right wall
      EXPECT_GE(p.walk.steps, 8u);
      // UP / 3 is 94, so the longest climb is 8 + 94 - 8 = 94 steps, a third of the side wall.
      EXPECT_LE(p.walk.steps, 8u + UP / 3 - 8);
    }
  }
  EXPECT_GT(bottom, 100);
  EXPECT_GT(round, 40);
}

TEST(Strolls, CalmAndOfficeWalkBackToTheBottomTheShorterWay) {
  struct Case {
    std::string name;
    Mode mode;
    std::uint32_t pos;
    Edge edge;
    std::int32_t dir;
  };
  // From 741 on the right wall it is 278 steps down to the bottom, against 751 the other way. From
  // 1482 on the left only 10 remain to the wrap. From 1189 on the top it is 303 onward against 726
  // back.
  const std::vector<Case> cases{
      {"high on the right wall", Mode::Calm, ACROSS + UP - 5, Edge::Right, -1},
      {"low on the left wall", Mode::Office, PER - 10, Edge::Left, 1},
      {"on the top wall, nearer the left", Mode::Office, 2 * ACROSS + UP - 20, Edge::Top, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      Planned p = plan(c.mode, c.pos, c.edge, seed);
      ASSERT_TRUE(p.walked);
      EXPECT_EQ(p.walk.dir, c.dir);
      // Only a bound is checked, since a single walk may be too short to reach the bottom.
      EXPECT_LE(p.walk.steps, cap_bound(c.mode));
    }
  }
  // A walk long enough takes in the whole bottom wall: 3 steps down to the corner, then 20.
  Pet pet(7);
  pet.state.round_pending = false;
  // Set before the place, because changing the perimeter moves the pet in scale. The small screen
  // measures 2 * (20 + 8) = 56 steps, so place 53 is 3 steps from the corner.
  set_perimeter(pet.state, roam::place::Perimeter{20, 8}, pet.clock.now());
  pet.state.pos = 53;
  pet.state.edge = Edge::Left;
  ASSERT_TRUE(plan_stroll(pet.state, pet.clock.now()));
  const Walk& w = std::get<act::Walk>(pet.state.act).walk;
  EXPECT_EQ(w.dir, 1);
  EXPECT_EQ(w.steps, 23u);
}

TEST(Strolls, RoundExcursionRoundsTheNearerCorner) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    Pet pet(seed_of(seed));
    pet.state.mode = Mode::Calm;
    // Ten steps from the left corner and 453 from the right one, so the excursion must go left.
    pet.state.pos = 10;
    ASSERT_TRUE(plan_stroll(pet.state, pet.clock.now()));
    const Walk w = std::get<act::Walk>(pet.state.act).walk;
    EXPECT_EQ(w.dir, -1);
    // Ten minutes is long past the end of the walk, so the pet is put at its final place.
    stop_walk(pet.state, pet.clock.now() + 10min, std::nullopt);
    EXPECT_EQ(pet.state.edge, Edge::Left);
    // The walk passes below 0 and wraps: 18 steps from 10 end at 1484, which is 8 up the left
    // wall.
    EXPECT_GE(PER - pet.state.pos, 8u) << "at least 8 steps up the side";
  }
}

TEST(Strolls, LapKeepsItsDirectionFourTimesInFive) {
  int kept = 0;
  const int runs = 2000;
  for (int seed = 1; seed <= runs; ++seed) {
    Planned p = plan(Mode::Home, ACROSS + 3, Edge::Right, static_cast<std::uint64_t>(seed), false, -1);
    ASSERT_TRUE(p.walked);
    if (p.walk.dir == -1) ++kept;
  }
  // With 2000 runs the standard error is about 0.009, so 0.03 leaves room for chance yet catches a
  // clearly different share.
  EXPECT_NEAR(kept / double(runs), 0.8, 0.03);
}

TEST(Strolls, IntervalsFollowTheEnergy) {
  struct Case {
    std::string name;
    Mode mode;
    double energy;
    double lo_s;
    double hi_s;
  };
  // The interval is divided by the energy: 180 to 360 s at 0.5 becomes 360 to 720 s. Dividing
  // shortens it for lively pets.
  const std::vector<Case> cases{
      {"calm at energy 1", Mode::Calm, 1.0, 180, 360},
      {"calm at energy 0.5", Mode::Calm, 0.5, 360, 720},
      {"wild at energy 1.6", Mode::Wild, 1.6, 9.375, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double least = 1e9;
    double most = 0;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
      Pet pet(seed_of(seed));
      pet.state.mode = c.mode;
      pet.state.energy = c.energy;
      pet.state.just_out = false;
      schedule_next_stroll(pet.state, pet.clock.now());
      double s = std::chrono::duration<double>(*pet.state.next_stroll_at - pet.clock.now()).count();
      least = std::min(least, s);
      most = std::max(most, s);
    }
    EXPECT_GE(least, c.lo_s);
    EXPECT_LE(most, c.hi_s);
    // The draws must also come within 2 % of each end, so a range that is too narrow fails as
    // well. For calm at energy 1 the least must be below 183.6 s and the most above 356.4 s.
    EXPECT_LT(least, c.lo_s + (c.hi_s - c.lo_s) * 0.02);
    EXPECT_GT(most, c.hi_s - (c.hi_s - c.lo_s) * 0.02);
  }
}

TEST(Strolls, DueStrollIsAFidgetOneTimeInFourAtEnergyOne) {
  int fidgets = 0;
  const int runs = 2000;
  for (int seed = 1; seed <= runs; ++seed) {
    Pet pet(seed_of(static_cast<std::uint64_t>(seed)));
    pet.state.just_out = false;
    stroll_due(pet.state, pet.clock.now());
    // Null when the stroll became something other than a pose, such as a walk.
    const auto* posing = std::get_if<act::Posing>(&pet.state.act);
    if (posing && posing->pose == Pose::Fidget) ++fidgets;
  }
  EXPECT_NEAR(fidgets / double(runs), 0.25, 0.03);

  Pet calm;
  calm.state.reduce_motion = true;
  stroll_due(calm.state, calm.clock.now());
  EXPECT_EQ(calm.pose(), Pose::Fidget) << "under Reduce Motion even the first stroll";
}

// Samples the greeting every 100 ms, for at most 20 s, and notes each change of pose or sequence
// number.
TEST(Greeting, SixStepsWithTwoWalks) {
  Pet pet;
  pet.tick();
  EXPECT_EQ(pet.pose(), Pose::Wake);
  EXPECT_TRUE(pet.state.saved.intro_done);
  std::vector<std::pair<Pose, std::uint32_t>> seen;
  const std::uint32_t start = pet.state.pos;
  for (int i = 0; i < 200; ++i) {
    pet.after(100ms);
    // The number is needed because the two walks follow each other with the same pose; by pose
    // alone they would merge into one entry.
    if (seen.empty() || seen.back().first != pet.pose() || pet.view().seq != seen.back().second) {
      seen.emplace_back(pet.pose(), pet.view().seq);
    }
    // Comes after the noting above, so the closing Sit is still recorded.
    if (!pet.view().intro) break;
    if (pet.view().pose == Pose::Walk && pet.view().leg) {
      EXPECT_EQ(pet.view().walk->steps, 29u);
    }
  }
  std::vector<Pose> poses;
  for (const auto& [p, seq] : seen) poses.push_back(p);
  EXPECT_EQ(poses, (std::vector<Pose>{Pose::Wake, Pose::Walk, Pose::Walk, Pose::Hello, Pose::Rarest, Pose::Sit}));
  EXPECT_EQ(pet.state.pos, start) << "29 steps out and 29 back";
  EXPECT_FALSE(pet.view().intro);
}

// The samples fall at 1.5, 6.4, 6.5 and 11.5 s. Two walks of 29 steps at 0.167 s take about 9.7 s,
// so the Walk pose is over by the last one although the place never changed.
TEST(Greeting, UnderReduceMotionKeepsItsTimingsWithoutMoving) {
  Pet pet;
  pet.tick(input::ReduceMotion{true});
  const std::uint32_t start = pet.state.pos;
  pet.after(1500ms);
  EXPECT_EQ(pet.pose(), Pose::Walk);
  EXPECT_FALSE(pet.view().walk);
  pet.after(4900ms);
  EXPECT_EQ(pet.pose(), Pose::Walk);
  pet.after(100ms);
  EXPECT_EQ(pet.state.pos, start);
  pet.after(5000ms);
  EXPECT_EQ(pet.pose(), Pose::Hello);
}

TEST(Walks, NextLegStartAndAPerimeterChange) {
  Pet pet;
  pet.state.pos = ACROSS - 3;
  pet.state.act = act::Walk{Walk{pet.clock.now(), ACROSS - 3, 1, 10, Edge::Bottom}};
  // From 460 the corner at 463 is 3 steps away, where the second leg begins. Asked at that very
  // moment, the function gives the following leg, at step 8, and from there on none.
  EXPECT_EQ(next_leg_start(pet.state, pet.clock.now()), pet.clock.now() + 3 * roam::place::TICK);
  EXPECT_EQ(next_leg_start(pet.state, pet.clock.now() + 3 * roam::place::TICK),
            pet.clock.now() + 8 * roam::place::TICK);
  EXPECT_FALSE(next_leg_start(pet.state, pet.clock.now() + 8 * roam::place::TICK));

  // A new display stops the walk where it is (2 steps in) and keeps the place in scale.
  set_perimeter(pet.state, roam::place::Perimeter{2 * ACROSS, UP}, pet.clock.now() + 2 * roam::place::TICK);
  EXPECT_TRUE(std::holds_alternative<act::Idle>(pet.state.act));
  // Two steps on from 460 is 462, and the bottom wall has doubled, so 924. The scale is that of
  // the wall: the whole perimeter has not doubled, as the sides stayed the same.
  EXPECT_EQ(pet.state.pos, 2 * (ACROSS - 1));
  // Without a display there is no perimeter to walk on.
  set_perimeter(pet.state, std::nullopt, pet.clock.now());
  EXPECT_FALSE(pet.state.perimeter);

  Pet fresh;
  EXPECT_EQ(fresh.state.pos, ACROSS / 2);
  EXPECT_EQ(fresh.state.edge, Edge::Bottom);
}

}  // namespace
