// The move book kept in shape and grown by the moves a buddy played.
#include <gtest/gtest.h>

#include "buddy/progress.hpp"

namespace {

using settings::BuddyProgress;

// Numbers start at 0: ids("cat:m", 40) runs from cat:m0 to cat:m39. With a one-letter stem the ids
// have at least two characters, enough to pass the length rule that drops x.
std::vector<std::string> ids(const std::string& stem, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

TEST(BuddyProgress, CleaningDropsWhatBreaksTheBook) {
  struct Row {
    const char* name;
    BuddyProgress stored;
    BuddyProgress cleaned;
  };
  // Too long by eight, all well formed and distinct, so the length limit alone decides what goes.
  auto fresh40 = ids("cat:m", 40);
  // The two lists are cut at opposite ends: fresh drops its oldest, so cat:m8 to cat:m39 remain,
  // while seen keeps its first 128 and loses the last two. A known buddy whose ids were all bad
  // stays with an empty list, unlike an unknown buddy, which is removed. The day is judged by its
  // shape alone, so 2025-99-99 passes and 2025-1-01 does not.
  const Row rows[] = {
      {"an unknown buddy, a foreign entry, too many days, a loose date",
       {.seen = {{"classic", {"wave"}}, {"cat", {"wave"}}},
        .fresh = {"dog:wave", "cat:wave"},
        .days = 250000,
        .last_day = "2025-1-01"},
       {.seen = {{"cat", {"wave"}}}, .fresh = {"cat:wave"}, .days = 100000, .last_day = ""}},
      {"bad and repeated ids go, an emptied buddy stays",
       {.seen = {{"bot", {"Wave", "x", "9lives", "ok-1", "ok-1"}}, {"ghost", {"A"}}}},
       {.seen = {{"bot", {"ok-1"}}, {"ghost", {}}}}},
      {"fresh entries without a colon or with a bad id go, repeats too",
       {.fresh = {"catwave", "cat:", "cat:w", "mic:hop", "mic:hop", "custom:a-b"}},
       {.fresh = {"mic:hop", "custom:a-b"}}},
      {"forty fresh entries keep the newest thirty-two",
       {.fresh = fresh40},
       {.fresh = std::vector<std::string>(fresh40.begin() + 8, fresh40.end())}},
      {"a seen list keeps its first 128", {.seen = {{"mic", ids("m", 130)}}}, {.seen = {{"mic", ids("m", 128)}}}},
      {"a well-formed day is kept unchecked", {.days = 100000, .last_day = "2025-99-99"},
       {.days = 100000, .last_day = "2025-99-99"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleaning returns a book and leaves its argument alone, and the whole result is compared, so
    // no other field may change.
    EXPECT_EQ(buddy::sanitize_progress(row.stored), row.cleaned);
  }
}

TEST(BuddyProgress, PlayedMovesGrowTheBook) {
  struct Row {
    const char* name;
    BuddyProgress stored;
    std::vector<std::string> played;
    BuddyProgress after;
  };
  // Forty unseen moves fit in the seen list but exceed the 32 fresh places.
  auto new40 = ids("n", 40);
  std::vector<std::string> fresh_of_new40;
  // Starting at 8 skips the entries pushed out: 40 less 32 leaves n8 to n39.
  for (std::size_t i = 8; i < 40; ++i) fresh_of_new40.push_back("cat:" + new40[i]);
  // Fresh entries of other buddies stay ahead of the new ones, as mic:hop shows. With 128 moves
  // seen, wave is neither stored nor marked fresh; marking it would leave a fresh entry with no
  // seen move behind it. Playing nothing still creates the buddy's empty list, so the book can
  // change without a new move.
  const Row rows[] = {
      {"new well-formed ids are seen and fresh once",
       {.fresh = {"mic:hop"}},
       {"double-hop", "double-hop", "x", "Wave", "9lives", "wave"},
       {.seen = {{"cat", {"double-hop", "wave"}}}, .fresh = {"mic:hop", "cat:double-hop", "cat:wave"}}},
      {"a seen id is not fresh again",
       {.seen = {{"cat", {"wave"}}}},
       {"wave"},
       {.seen = {{"cat", {"wave"}}}}},
      {"a full buddy gains nothing", {.seen = {{"cat", ids("m", 128)}}}, {"wave"}, {.seen = {{"cat", ids("m", 128)}}}},
      {"forty new moves leave the newest thirty-two fresh",
       {},
       new40,
       {.seen = {{"cat", new40}}, .fresh = fresh_of_new40}},
      {"a buddy seen for the first time gets its list", {}, {}, {.seen = {{"cat", {}}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The moves are recorded for cat in every row, which is why the expected keys and prefixes
    // name it.
    EXPECT_EQ(buddy::record_moves(row.stored, "cat", row.played), row.after);
  }
}

}  // namespace
