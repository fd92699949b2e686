#include <string>

#include <gtest/gtest.h>

#include "stats/word_count.hpp"

namespace {

// The counts the pages show for the same texts (a browser's Thai word segmenter).
TEST(WordCount, CountsThaiAndMixedTextLikeThePages) {
  struct Case {
    std::string text;
    std::uint64_t words;
  };
  const Case cases[] = {
      {"สวัสดีครับ", 2},
      {"วันนี้อากาศดีมาก", 5},
      {"ผมชอบกินข้าวผัด", 5},
      {"ภาษาไทยไม่มีช่องว่างระหว่างคำ", 7},
      {"ส่งอีเมลถึง John ตอนบ่ายสามโมง", 8},
      {"ประชุม Zoom เวลา 10:30 น.", 6},
      {"เปิดไฟล์ report.pdf แล้วส่งให้ทีม", 7},
      {"ทดสอบ 123 ครั้ง", 3},
      {"Hello, world!", 2},
      {"don't stop", 2},
      {"", 0},
      {" \t\n\u3000", 0},
      {"— … !?", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stats::count_words(c.text), c.words) << c.text;
}

TEST(WordCount, PlainCountSplitsOnUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::uint64_t pieces;
  };
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"one", 1},
      {" one  two\tthree\n", 3},
      {"a\u00a0b\u3000c", 3},          // no-break and ideographic spaces separate
      {"a\u200bb", 1},                 // zero-width space does not
      {"สวัสดีครับ", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(stats::count_whitespace_pieces(c.text), c.pieces) << c.text;
}

}  // namespace
