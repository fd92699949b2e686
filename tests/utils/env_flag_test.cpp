/*
 * Gives one environment variable a series of values and checks that unset, blank, off-word and
 * non-UTF-8 values read as false, and the other words tried as true.
 */
#include "utils/env_flag.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(EnvFlag, OffWordsEmptyAndUnsetReadFalse) {
  struct Row {
    const char* name;
    std::optional<std::string> value;
    bool expected;
  } rows[] = {
      {"unset", std::nullopt, false},
      {"empty", "", false},
      {"white space only", " \t\u3000", false},
      {"false in capitals with spaces", "  FALSE \n", false},
      {"zero", "0", false},
      {"no", "No", false},
      {"off", "oFF", false},
      {"false with a digit", "false1", true},
      {"one", "1", true},
      {"yes", "yes", true},
      {"two", "2", true},
      {"not UTF-8", "\xff", false},
      {"non-ASCII capital is not lowered", "\u00d6FF", true},
  };
  for (const auto& row : rows) {
    // An empty optional removes the variable, which keeps "unset" apart from "set but empty". The
    // last argument of setenv overwrites the value left by the previous row.
    if (row.value) {
      ::setenv("MIRN_TEST_FLAG", row.value->c_str(), 1);
    } else {
      ::unsetenv("MIRN_TEST_FLAG");
    }
    EXPECT_EQ(utils::env_flag_enabled("MIRN_TEST_FLAG"), row.expected) << row.name;
  }
  ::unsetenv("MIRN_TEST_FLAG");
}

}  // namespace
