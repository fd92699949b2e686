// The buddy's look as it is stored: every part cut to a shape the capsule can draw.
#include <gtest/gtest.h>

#include "buddy/look.hpp"

namespace {

using settings::MascotStyle;

// The default row has 12 cells, so 12 rows make a full square drawing. Its characters are all
// accepted cells, which lets a test spoil a copy by changing a single one.
std::vector<std::string> drawing(std::size_t rows, std::string row = "..obshca1234") {
  return std::vector<std::string>(rows, row);
}

TEST(BuddyLook, EveryPartIsCutToItsShape) {
  // Each row gives a style and the whole style expected back. Fields a row leaves out start at
  // their defaults and must come back that way, so a rule that touches the wrong field fails as
  // well.
  struct Row {
    const char* name;
    MascotStyle given;
    MascotStyle stored;
  };
  auto ten = std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  auto one_bad_row = drawing(12);
  // Eleven cells in place of twelve, in one row out of twelve. One bad row is enough to drop the
  // drawing.
  one_bad_row[5] = "..obshca123";
  auto bad_cell = drawing(12);
  // The unknown cell sits in the last row, so a check that stopped early would miss it.
  bad_cell[11][3] = 'x';
  // The face rows pin the limits: the first number is held between 1 and 3 and the second to at
  // most 8. So 0,12 becomes 1,8 and 9,3 becomes 3,3, while 3,8 lies on the edge and stays. Pixels
  // are handled the other way, emptied as a whole and not repaired.
  const Row rows[] = {
      {"a capitalised palette id is dropped", {.body = "Blue", .accent = "sky2"}, {.body = "", .accent = "sky2"}},
      {"an id of 17 characters is dropped", {.accent = "abcdefghijklmnopq"}, {.accent = ""}},
      {"an id of 16 characters is kept", {.body = "abcdefghijklmnop"}, {.body = "abcdefghijklmnop"}},
      {"accessories lose repeats, bad ids and empties",
       {.accessories = {"hat", "hat", "Crown", "", "crown"}},
       {.accessories = {"hat", "crown"}}},
      {"ten accessories keep the first eight",
       {.accessories = ten},
       {.accessories = {"a", "b", "c", "d", "e", "f", "g", "h"}}},
      {"a full drawing is kept", {.pixels = drawing(12)}, {.pixels = drawing(12)}},
      {"one short row empties the drawing", {.pixels = one_bad_row}, {.pixels = {}}},
      {"one unknown cell empties the drawing", {.pixels = bad_cell}, {.pixels = {}}},
      {"eleven rows empty the drawing", {.pixels = drawing(11)}, {.pixels = {}}},
      {"the eyes move into the drawing", {.face = {0, 12}}, {.face = {1, 8}}},
      {"a face too far right comes back", {.face = {9, 3}}, {.face = {3, 3}}},
      {"a face inside stays", {.face = {3, 8}}, {.face = {3, 8}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(buddy::clean_look(row.given), row.stored);
  }
}

// Invisible characters fall into two groups. Controls, direction overrides, soft hyphens and
// zero-width spaces are taken out, while joiners stay when letters surround them. A name left with
// nothing visible becomes empty.
TEST(BuddyLook, NamesKeepOnlyWhatShows) {
  struct Row {
    const char* name;
    std::string given;
    std::string stored;
  };
  const std::string forty(40, 'a');
  // The order of the steps shows in the row of 31 b: the 32nd character is the space, the cut
  // falls after it, and the trim that follows leaves 31. Trimming before the cut alone would store
  // a name ending in a space. A no-break space counts as white space and separates, but a
  // zero-width space does not, so its neighbours join.
  const Row rows[] = {
      {"tab, spaces and a joiner are nothing", "\t  \u200d", ""},
      {"a right-to-left override is removed", "Mi\u202Ent", "Mint"},
      {"white space runs become one space", "  มิ้น \t\n ตัวน้อย  ", "มิ้น ตัวน้อย"},
      {"forty letters keep thirty-two", forty, std::string(32, 'a')},
      {"a cut that ends on a space loses it", std::string(31, 'b') + " cc", std::string(31, 'b')},
      {"a no-break space separates like a space", "a\u00a0b", "a b"},
      {"controls and a soft hyphen go", "a\u0007b\u00adc\u009f", "abc"},
      {"joiners inside a name stay", "a\u200cb", "a\u200cb"},
      {"only variation selectors are nothing", "\ufe0f\ufe0e", ""},
      {"a zero-width space between words joins them", "ab\u200bcd", "abcd"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(buddy::clean_name(row.given), row.stored);
  }
}

}  // namespace
