// The copy notice's preview of the text: single spaces, at most 30 counted characters,
// Thai marks riding along with their consonant.
#include "overlay/preview.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CopyPreview, ShortensAndNormalisesTheText) {
  // 30 Thai consonants; the last one carries a tone mark (U+0E48) and a vowel (U+0E34).
  std::string thai30;
  for (int i = 0; i < 29; ++i) thai30 += "ก";
  thai30 += "ข\u0E34\u0E48";
  struct Row {
    const char* name;
    std::string text;
    std::string preview;
  };
  const Row rows[] = {
      {"a longer Latin text", "abcdefghij abcdefghij abcdefghi abcdefghij", "abcdefghij abcdefghij abcdefgh…"},
      {"a cut right after a space drops the space", "abcdefghij abcdefghij abcdefg hij", "abcdefghij abcdefghij abcdefg…"},
      {"exactly 30 counted characters", "abcdefghij abcdefghij abcdefgh", "abcdefghij abcdefghij abcdefgh"},
      {"line breaks and double spaces", "  first\n\nsecond  third\t", "first second third"},
      {"Thai marks of the 30th character stay before the cut", thai30 + "ค", thai30 + "…"},
      {"Thai marks are not counted", thai30, thai30},
      {"other white space counts as space", "a\u00A0\u2003b", "a b"},
      {"empty", "", ""},
      {"invalid bytes are repaired", std::string("a\xFF") + "b", "a\uFFFDb"},
  };
  for (const Row& row : rows) EXPECT_EQ(overlay::copy_preview(row.text), row.preview) << row.name;
}

}  // namespace
