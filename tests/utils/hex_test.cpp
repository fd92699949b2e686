/*
 * Covers both directions of the hex helper: bytes to lower-case text, and text in either case back
 * to bytes or to an error code.
 */
#include "utils/hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Hex, EncodesLowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(utils::to_hex(std::string_view("")), "");
  // The length is passed because the first byte is zero; without it the view would be empty.
  EXPECT_EQ(utils::to_hex(std::string_view("\x00\x0f\xab\xff", 4)), "000fabff");
}

TEST(Hex, DecodesEitherCaseAndRefusesBadText) {
  struct Row {
    const char* input;
    std::vector<std::uint8_t> expected;
    const char* error;  // nullptr: success
  };
  // "abc" fails for its odd length; "0g" and " 0" put the bad character in the second and first
  // place of a pair.
  const Row rows[] = {
      {"", {}, nullptr},
      {"000fabff", {0x00, 0x0f, 0xab, 0xff}, nullptr},
      {"ABcD", {0xab, 0xcd}, nullptr},
      {"abc", {}, "invalid_hex"},
      {"zz", {}, "invalid_hex"},
      {"0g", {}, "invalid_hex"},
      {" 0", {}, "invalid_hex"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    auto r = utils::from_hex(row.input);
    if (row.error == nullptr) {
      ASSERT_TRUE(r) << r.error().detail;
      EXPECT_EQ(*r, row.expected);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, row.error);
    }
  }
}

}  // namespace
