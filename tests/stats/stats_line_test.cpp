/*
 * Checks the one-line text for dictation totals and a helper that groups thousands. Each row hands
 * totals and a language to stats_line and compares the whole text, so wording, separators and
 * rounding are pinned together. Saved time is the typing time at 35 words a minute less the time
 * spent speaking.
 */
#include <string>

#include <gtest/gtest.h>

#include "stats/stats_line.hpp"
#include "tray_i18n/tray_i18n.hpp"

namespace {

TEST(StatsLine, ReadsWordsAndTypingTimeSaved) {
  struct Case {
    const char* name;
    settings::DictationStats stats;
    const char* language;
    std::optional<std::string> line;
  };
  // The numbers are words, dictations and speech in ms. With 0 dictations there is no line, even
  // for 500 words. 2,500 words take 4,285 s to type; less 60 s of speech that leaves 4,225 s, or
  // 1.17 h, cut to 1.1.
  const Case cases[] = {
      {"nothing counted yet", {500, 0, 0}, "en", std::nullopt},
      {"saved under a minute", {30, 1, 60'000}, "en", "Words dictated: 30"},
      {"saved minutes", {100, 1, 10'000}, "en", "Words dictated: 100 · typing saved: ~2 min"},
      {"saved hours, one decimal cut", {2'500, 3, 60'000}, "en", "Words dictated: 2,500 · typing saved: ~1.1 h"},
      {"grouped hours", {2'592'450, 9, 0}, "en", "Words dictated: 2,592,450 · typing saved: ~1,234.5 h"},
      {"ten million words", {10'000'000, 9, 0}, "en", "Words dictated: 10,000,000 · typing saved: ~4,761.9 h"},
      {"words above the cap", {5'000'000'000, 9, 0}, "en", "Words dictated: 1,000,000,000 · typing saved: ~476,190.4 h"},
      {"speech above the cap", {100, 1, UINT64_MAX}, "en", "Words dictated: 100"},
      {"thai minutes", {100, 1, 10'000}, "th", "พูดไปแล้ว 100 คำ · ประหยัดเวลาพิมพ์ ~2 นาที"},
      {"thai hours", {2'500, 3, 60'000}, "th", "พูดไปแล้ว 2,500 คำ · ประหยัดเวลาพิมพ์ ~1.1 ชม."},
      {"thai words only", {30, 1, 60'000}, "th_TH", "พูดไปแล้ว 30 คำ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stats::stats_line(c.stats, tray_i18n::tr(c.language)), c.line) << c.name;
  }
}

TEST(StatsLine, HoursTruncateAtTheTenth) {
  // 5,399 s of saving reads 1.4 h, 5,400 s reads 1.5 h: 35 words type in 60 s.
  const std::uint64_t words = 5'400 * 35 / 60;  // 3,150 words type in 5,400 s
  EXPECT_EQ(stats::stats_line({words, 1, 1'000}, tray_i18n::tr("en")), "Words dictated: 3,150 · typing saved: ~1.4 h");
  EXPECT_EQ(stats::stats_line({words, 1, 0}, tray_i18n::tr("en")), "Words dictated: 3,150 · typing saved: ~1.5 h");
}

TEST(StatsLine, GroupsThousands) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // Grouping has no cap of its own: the largest 64-bit number comes out whole, while stats_line
  // cuts words to 1,000,000,000.
  const Case cases[] = {{0, "0"},           {999, "999"},           {1'000, "1,000"},
                        {12'345, "12,345"}, {1'234'567, "1,234,567"}, {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(stats::group_thousands(c.n), c.text) << c.n;
}

}  // namespace
