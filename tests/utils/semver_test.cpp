/*
 * Checks which texts parse as semantic versions, and that parsed versions compare by semantic
 * precedence and not as plain text.
 */
#include "utils/semver.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Semver, ParsesOnlySemanticVersions) {
  struct Row {
    const char* text;
    bool valid;
  };
  // Leading zeros are refused in the core and in numeric pre-release parts, but allowed in build
  // data such as "+001". The last row is one above the 64-bit maximum and must fail, not wrap to
  // 0.
  const Row rows[] = {
      {"4.0.0", true},
      {"10.20.30", true},
      {"1.0.0-rc.1", true},
      {"1.0.0+build.5", true},
      {"1.0.0-alpha+001", true},
      {"v4.0.0", false},
      {"4.0", false},
      {"4.0.0.0", false},
      {"04.0.0", false},
      {"4.0.0-", false},
      {"4.0.0-01", false},
      {"4.0.0-a..b", false},
      {"", false},
      {"4.0.x", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(utils::parse_semver(row.text).has_value(), row.valid) << row.text;
  }
}

TEST(Semver, OrdersByPrecedence) {
  // "alpha.1" comes before "alpha.beta" because numeric parts rank below words, and "beta.2"
  // before "beta.11" because they compare as numbers.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                             "1.1.0",       "2.0.0",         "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(*utils::parse_semver(ascending[i]), *utils::parse_semver(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  }
  // Build data takes no part in comparison.
  EXPECT_EQ(*utils::parse_semver("1.0.0+a"), *utils::parse_semver("1.0.0+b"));
}

}  // namespace
