/*
 * Checks the UTF-8 helpers: trimming, repair and validation, counting, truncation, case mapping
 * and the white-space property. Most inputs mix Thai, emoji and broken byte sequences, where one
 * character may take several bytes, scalar values or UTF-16 units. Expected values show that
 * invalid input never fails: trimming leaves bad bytes alone, while repair and case mapping
 * replace them with U+FFFD.
 */
#include "utils/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Unicode, TrimsWhiteSpaceOnlyAndNeverCutsInvalidBytes) {
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  };
  // U+00A0 is encoded as C2 A0, so a scan from the end must not take a lone A0 for a no-break
  // space. In the row with four stray 0x80 bytes, the real U+3000 behind them still goes and the
  // stray bytes stay.
  const Row rows[] = {
      {"ascii", "  hello \t", "hello"},
      {"every ascii space", "\t\n\v\f\r x \r\n", "x"},
      {"Thai between ideographic and no-break spaces", "\u3000สวัสดี\u00a0", "สวัสดี"},
      {"inner spaces stay", " สวัสดี ครับ ", "สวัสดี ครับ"},
      {"NEL, line separator, thin and medium spaces", "\u0085\u2009a\u205f\u2028", "a"},
      {"zero-width space is not white space", "\u200bx\u200b", "\u200bx\u200b"},
      {"byte-order mark is not white space", "\ufeffx", "\ufeffx"},
      {"all white space", " \u3000\u00a0 ", ""},
      {"empty", "", ""},
      {"invalid byte at the start", "\xff x ", "\xff x"},
      {"lone continuation byte of no-break space", " \xa0", "\xa0"},
      {"space after continuation bytes", "x\x80\x80\x80\x80\u3000", "x\x80\x80\x80\x80"},
      {"combining mark after a space stays", " \u0301a", "\u0301a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(utils::trim(row.input), row.expected);
  }
  // Each one-sided trim leaves the white space at the other end.
  EXPECT_EQ(utils::trim_start("\u00a0a "), "a ");
  EXPECT_EQ(utils::trim_end("\u00a0a "), "\u00a0a");
}

TEST(Unicode, RepairsInvalidBytesOneReplacementPerMaximalSubpart) {
  struct Row {
    const char* name;
    std::string input;
    std::string lossy;
    std::size_t scalars;
    std::size_t utf16_units;
  };
  const std::string R = "\uFFFD";
  // A cut-off but so far valid prefix becomes one replacement: E0 B8 gives one. Bytes that cannot
  // begin or continue a sequence are replaced one by one: C0 AF gives two, and the surrogate ED A0
  // 80 gives three because A0 may not follow ED. The counts describe the repaired text; the emoji
  // is one scalar but two UTF-16 units, hence 2 and 3 for "a😀".
  const Row rows[] = {
      {"ascii", "abc", "abc", 3, 3},
      {"Thai with combining vowel and tone marks", "สวัสดี", "สวัสดี", 6, 6},
      {"combining acute", "e\u0301", "e\u0301", 2, 2},
      {"astral emoji", "a😀", "a😀", 2, 3},
      {"lone 0xff", "\xff", R, 1, 1},
      {"truncated Thai letter", "\xe0\xb8", R, 1, 1},
      {"truncated Thai before Thai", "\xe0\xb8สวัสดี", R + "สวัสดี", 7, 7},
      {"truncated emoji", "\xf0\x9f\x98", R, 1, 1},
      {"overlong slash", "\xc0\xaf", R + R, 2, 2},
      {"overlong three bytes", "\xe0\x80\x80", R + R + R, 3, 3},
      {"surrogate", "\xed\xa0\x80", R + R + R, 3, 3},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R + R + R + R, 4, 4},
      {"broken sequence inside text", "a\xc3(b", "a" + R + "(b", 4, 4},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3), 3, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(utils::to_utf8_lossy(row.input), row.lossy);
    // Input counts as valid exactly when repair leaves it unchanged, so the table needs no column
    // for it.
    EXPECT_EQ(utils::is_valid_utf8(row.input), row.input == row.lossy);
    EXPECT_EQ(utils::count_scalars(row.input), row.scalars);
    EXPECT_EQ(utils::count_utf16_units(row.input), row.utf16_units);
    EXPECT_TRUE(utils::is_valid_utf8(utils::to_utf8_lossy(row.input)));
  }
}

TEST(Unicode, TruncatesByScalarValues) {
  // The three scalars are two consonants and a vowel mark, nine bytes in all; the mark counts on
  // its own.
  EXPECT_EQ(utils::truncate_scalars("สวัสดี", 3), "สวั");
  EXPECT_EQ(utils::truncate_scalars("a😀b", 2), "a😀");
  EXPECT_EQ(utils::truncate_scalars("ab", 5), "ab");
  EXPECT_EQ(utils::truncate_scalars("ab", 0), "");
}

TEST(Unicode, MapsCaseFullyAndIndependentOfLocale) {
  struct Row {
    const char* name;
    std::string input;
    std::string lower;
    std::string upper;
    std::string folded;
  };
  // Mapping may change the length: "ß" becomes "SS". Lower case picks the final sigma at the end
  // of a word, while folding uses the ordinary one so that both forms match. "İ" gives "i" with
  // U+0307, where Turkish rules would give a plain "i".
  const Row rows[] = {
      {"ascii", "Hello", "hello", "HELLO", "hello"},
      {"Thai has no case", "สวัสดี", "สวัสดี", "สวัสดี", "สวัสดี"},
      {"sharp s", "Straße", "straße", "STRASSE", "strasse"},
      {"final sigma", "ΟΔΟΣ", "οδος", "ΟΔΟΣ", "οδοσ"},
      {"dotted capital I, root rules", "İ", "i\u0307", "İ", "i\u0307"},
      {"plain I stays dotted", "I", "i", "I", "i"},
      {"invalid bytes repaired", "A\xff", "a\uFFFD", "A\uFFFD", "a\uFFFD"},
      {"empty", "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(utils::to_lower(row.input), row.lower);
    EXPECT_EQ(utils::to_upper(row.input), row.upper);
    EXPECT_EQ(utils::fold_case(row.input), row.folded);
  }
}

TEST(Unicode, WhiteSpaceProperty) {
  for (char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a', U'\u2028',
                     U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(utils::is_white_space(c)) << static_cast<unsigned>(c);
  }
  // Invisible is not the same as white space: U+200B, U+FEFF and the soft hyphen do not count.
  for (char32_t c : {U'a', U'\u200b', U'\u180e', U'\ufeff', U'\u0e31', U'\u00ad'}) {
    EXPECT_FALSE(utils::is_white_space(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
