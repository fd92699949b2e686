/*
 * Runs tray::latest_transcript on a fresh history for each case and compares the text it offers,
 * or its absence, with the expected one.
 */
#include <gtest/gtest.h>

#include "managers/history/history_fixture.hpp"
#include "tray/latest_transcript.hpp"

namespace {

TEST(LatestTranscript, IsTheNewestRowsTextUnlessItIsOnlyWhiteSpace) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // oldest first
    std::optional<std::string> polished;  // of the newest row
    std::optional<std::string> pasted;
  };
  const Case cases[] = {
      {"empty history", {}, std::nullopt, std::nullopt},
      {"newest row", {"first", "  second\n"}, std::nullopt, "  second\n"},
      {"polished text first", {"raw"}, "Polished.", "Polished."},
      {"only white space", {"earlier", " \t\u3000\n"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    history_test::Env history;
    auto manager = history.start();
    ASSERT_TRUE(manager);
    // The age falls with each insert, 100 then 99, so the last text listed is the newest row.
    std::int64_t age = 100;
    for (const auto& text : c.texts) history.insert(age--, text);
    // The update has no WHERE clause, which suits the single-row case that uses it.
    if (c.polished) history.exec("UPDATE transcription_history SET post_processed_text = '" + *c.polished + "'");
    EXPECT_EQ(tray::latest_transcript(*manager), c.pasted) << c.name;
  }
}

}  // namespace
