/*
 * Runs the standard and URL forms of base64 through two tables. The first checks encoding and
 * decoding in both alphabets; the second checks that malformed text is refused with an exact
 * message and offset, including spellings a lenient decoder would take, such as missing padding.
 */
#include "utils/base64.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// `bytes` is a std::string so that it can hold zero bytes; such a row passes its length, since a
// bare literal would end at the first zero.
struct EncodeRow {
  std::string bytes;
  const char* standard;
  const char* url;
};

// RFC 4648 test vectors plus bytes that differ between the two alphabets.
const EncodeRow ENCODE_ROWS[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
    {std::string("\x00\x00", 2), "AAA=", "AAA"},
    {"ไทย", "4LmE4LiX4Lii", "4LmE4LiX4Lii"},
};

TEST(Base64, EncodesAndDecodesBothAlphabets) {
  for (const EncodeRow& row : ENCODE_ROWS) {
    SCOPED_TRACE(row.standard);
    EXPECT_EQ(utils::base64_encode(row.bytes), row.standard);
    EXPECT_EQ(utils::base64url_encode(row.bytes), row.url);
    // Decodes the table's text, not the encoder's output, so matching mistakes in both directions
    // cannot cancel out.
    auto std_back = utils::base64_decode(row.standard);
    ASSERT_TRUE(std_back) << std_back.error().detail;
    EXPECT_EQ(*std_back, row.bytes);
    auto url_back = utils::base64url_decode(row.url);
    ASSERT_TRUE(url_back) << url_back.error().detail;
    EXPECT_EQ(*url_back, row.bytes);
  }
}

struct InvalidRow {
  const char* name;
  bool url;
  std::string text;
  const char* detail;
};

// Length is tested before characters: "Zm9v\nYmFy" has 9, not a multiple of 4, so the newline is
// reported as a length error. Stray bits are spare bits that are not zero: "Zg" carries 12 bits
// for one byte and its last 4 are 0000, while "Zh" ends in 0001. A lone fifth symbol holds 6 bits,
// too few for a byte.
const InvalidRow INVALID_ROWS[] = {
    {"missing padding", false, "Zg", "invalid length 2"},
    {"too much padding", false, "Z===", "invalid padding at offset 1"},
    {"padding only", false, "====", "invalid padding at offset 0"},
    {"padding inside", false, "Zg==Zm8=", "invalid padding at offset 2"},
    {"url alphabet in standard", false, "-_-_", "invalid character '-' at offset 0"},
    {"whitespace", false, "Zm9v\nYmFy", "invalid length 9"},
    {"space in a group", false, "Zm 9", "invalid character byte 0x20 at offset 2"},
    {"stray bits", false, "Zh==", "invalid last symbol at offset 1"},
    {"stray bits before one pad", false, "Zm9=", "invalid last symbol at offset 2"},
    {"non-ASCII byte", false, "Zm9\xc3", "invalid character byte 0xc3 at offset 3"},
    {"padding in url form", true, "Zg==", "padding not allowed at offset 2"},
    {"standard alphabet in url form", true, "+/+/", "invalid character '+' at offset 0"},
    {"one leftover symbol", true, "Zm9vY", "invalid length 5"},
    {"stray bits url", true, "Zh", "invalid last symbol at offset 1"},
};

TEST(Base64, RefusesMalformedText) {
  for (const InvalidRow& row : INVALID_ROWS) {
    SCOPED_TRACE(row.name);
    auto r = row.url ? utils::base64url_decode(row.text) : utils::base64_decode(row.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "invalid_base64");
    EXPECT_EQ(r.error().detail, row.detail);
  }
}

}  // namespace
