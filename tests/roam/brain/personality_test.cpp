// The breeds' pace from the embedded table, and durations picked from a range.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "roam/brain/duration.hpp"
#include "roam/brain/personality.hpp"

namespace {

using namespace roam::brain;
using namespace std::chrono_literals;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Names without a match in the table get the neutral 1.0. The real- prefix is required: persian
// alone gets 1.0, although real-persian has 0.5.
TEST(Personality, EmbeddedTableGivesEachBreedItsPace) {
  EXPECT_EQ(personality().size(), 30u);
  struct Case {
    std::string character;
    double energy;
  };
  const std::vector<Case> cases{
      {"real-persian", 0.5}, {"real-husky", 1.6}, {"real-siamese", 1.25}, {"real-shihtzu", 0.65},
      {"cat2", 1.0},         {"", 1.0},           {"real-dragon", 1.0},   {"real-", 1.0},
      {"persian", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_DOUBLE_EQ(character_energy(c.character), c.energy);
  }
}

// Numbers outside 0.5 to 1.6 are pulled to the nearer end, while entries without a usable number
// are left out and don't spoil their neighbours. A document that can't be used as a whole gives an
// empty map.
TEST(Personality, DocumentEntriesAreCheckedOneByOne) {
  struct Case {
    std::string name;
    std::string document;
    EnergyMap expected;
  };
  const std::vector<Case> cases{
      {"above the range", R"({"pets":{"a":{"energy":2.4}}})", {{"a", 1.6}}},
      {"below the range", R"({"pets":{"a":{"energy":0.1}}})", {{"a", 0.5}}},
      {"an integer", R"({"pets":{"a":{"energy":1}}})", {{"a", 1.0}}},
      {"a text is skipped", R"({"pets":{"a":{"energy":"high"},"b":{"energy":1.2}}})", {{"b", 1.2}}},
      {"no energy, not an object", R"({"pets":{"a":{"sleep":1},"b":3,"c":{"energy":null}}})", {}},
      {"beyond a double", R"({"pets":{"a":{"energy":1e999}}})", {}},
      {"no pets", R"({"default":{"energy":1.5}})", {}},
      {"pets not an object", R"({"pets":[{"energy":1.5}]})", {}},
      {"not JSON", R"({"pets":{"a":)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_energies(c.document), c.expected);
  }
  // A skipped entry ends as the neutral pace, the same as a breed that isn't listed.
  EXPECT_DOUBLE_EQ(character_energy("real-a", parse_energies(R"({"pets":{"a":{"energy":"high"}}})")), 1.0);
}

TEST(Personality, EnergyClamp) {
  struct Case {
    double in;
    double out;
  };
  // Values that are not finite give 1.0 rather than an end of the range, so even INF does not
  // become 1.6.
  const std::vector<Case> cases{{1.0, 1.0}, {0.2, 0.5}, {2.4, 1.6}, {NaN, 1.0}, {INF, 1.0}, {-INF, 1.0}, {0.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(clamp_energy(c.in), c.out);
  }
}

TEST(Duration, PickedFromTheRange) {
  struct Case {
    std::string name;
    double lo_s;
    double hi_s;
    double t;
    utils::Clock::Duration expected;
  };
  // Halfway from 40 to 90 is 40 + 50 * 0.5 = 65 s. A finite fraction is limited to 0 to 1;
  // otherwise, unusable fractions, upper bounds or reversed bounds fall back to the first bound,
  // and an unusable first bound gives 0.
  const std::vector<Case> cases{
      {"halfway", 40, 90, 0.5, 65s},
      {"fraction above 1", 40, 90, 1.7, 90s},
      {"fraction below 0", 40, 90, -0.3, 40s},
      {"fraction not a number", 40, 90, NaN, 40s},
      {"infinite fraction", 40, 90, INF, 40s},
      {"reversed bounds", 90, 40, 0.5, 90s},
      {"upper bound infinite", 40, INF, 0.5, 40s},
      {"upper bound not a number", 40, NaN, 0.5, 40s},
      {"lower bound not a number", NaN, 90, 0.5, 0s},
      {"to the nanosecond", 0, 1, 0.123456789, 123456789ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(duration_between(Seconds{c.lo_s}, Seconds{c.hi_s}, c.t), c.expected);
  }
}

TEST(Duration, ScaleRange) {
  Range calm_walk{Seconds{6}, Seconds{15}};
  Range slow = scale_range(calm_walk, std::sqrt(0.5));
  // Both ends take the same factor: 6 * 0.7071 = 4.24 and 15 * 0.7071 = 10.61. The root is
  // inexact, hence EXPECT_NEAR here and plain equality for the factors 1 and 2.
  EXPECT_NEAR(slow.lo.count(), 4.24, 0.01);
  EXPECT_NEAR(slow.hi.count(), 10.61, 0.01);
  EXPECT_EQ(scale_range(calm_walk, 1.0), calm_walk);
  EXPECT_EQ(scale_range(Range{Seconds{180}, Seconds{360}}, 1 / 0.5), (Range{Seconds{360}, Seconds{720}}));
}

// Each draw advances the seed it is given, so two equal seeds yield the same numbers in the same
// order, from 0 up to but not including 1.
TEST(Duration, DrawsRepeatFromTheSeed) {
  std::uint64_t a = 42;
  std::uint64_t b = 42;
  for (int i = 0; i < 100; ++i) {
    double x = draw(a);
    EXPECT_EQ(x, draw(b));
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  std::uint64_t one = 1;
  draw(one);
  // From 1 the shifts give 0x2001, then 0x2041, then 0x40822041. Pinning the state catches a
  // changed shift, which the range checks above would miss.
  EXPECT_EQ(one, 0x40822041ull) << "x ^= x << 13; x ^= x >> 7; x ^= x << 17";
}

}  // namespace
