/*
 * Checks parsing, generation and printing of UUIDs. Accepted spellings all print as one lower-case
 * hyphenated form, and refused ones share a single error code. Generated values are printed,
 * inspected at fixed positions and parsed back, which ties the two directions together.
 */
#include "utils/uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "utils/error_codes.hpp"

namespace {

constexpr const char* CANONICAL = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ParsesTheFourFormsInEitherCase) {
  // Hyphenated, plain, braced and URN form; the upper-case row repeats the first. Printing drops
  // braces, prefix and case.
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426F-9247-bb680e5fe0c8",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    auto id = utils::parse_uuid(form);
    ASSERT_TRUE(id) << id.error().detail;
    EXPECT_EQ(id->to_string(), CANONICAL);
  }
}

TEST(Uuid, RefusesEverythingElse) {
  // The row with moved separators still has 36 characters, so length alone does not decide. The
  // "urn:uuid:" prefix must be lower case although the digits need not be, and both braces and
  // prefix demand the hyphenated form.
  const char* invalid[] = {
      "",
      "67e55044-10b1-426f-9247-bb680e5fe0c",     // one digit short
      "67e55044-10b1-426f-9247-bb680e5fe0c80",   // one digit long
      "67e5504410b1-426f-9247-bb680e5fe0c8-",    // separators moved
      "67e55044_10b1_426f_9247_bb680e5fe0c8",    // wrong separator
      "67e55044-10b1-426f-9247-bb680e5fe0cg",    // not hex
      "67e5504410b1426f9247bb680e5fe0cz",        // not hex, simple form
      "{67e5504410b1426f9247bb680e5fe0c8}",      // braces need hyphens
      "{67e55044-10b1-426f-9247-bb680e5fe0c8",   // unclosed brace
      "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
      " 67e55044-10b1-426f-9247-bb680e5fe0c8",
      "+7e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    auto id = utils::parse_uuid(text);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().code, utils::INVALID_UUID);
  }
}

TEST(Uuid, V4HasVersionAndVariantBitsAndDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    auto id = utils::uuid_v4();
    ASSERT_TRUE(id);
    std::string text = id->to_string();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 opens the third group and holds the version.
    EXPECT_EQ(text[14], '4') << text;
    // Index 19 opens the fourth group. The variant fixes its top two bits to 10, which leaves the
    // digits 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    auto back = utils::parse_uuid(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *id);
    seen.insert(text);
  }
  // Version 4 leaves 122 random bits, so 32 values do not repeat by chance.
  EXPECT_EQ(seen.size(), 32u);
}

TEST(Uuid, NilIsAllZero) {
  // An empty initializer has to zero the bytes, so a default value is the nil UUID and not random
  // memory.
  EXPECT_TRUE(utils::Uuid{}.is_nil());
  EXPECT_EQ(utils::Uuid{}.to_string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(utils::parse_uuid(CANONICAL)->is_nil());
}

}  // namespace
