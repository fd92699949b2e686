/*
 * Checks how a damaged file is moved out of the way under a dated name, so its bytes are kept and
 * its old name becomes free. One function only forms the name; the others move the entry and
 * return where it went. The time is passed in, which makes the names predictable and lets a test
 * force two moves into the same second. A name already taken is never overwritten: a counter is
 * added until a free one is found.
 */
#include "fsutil/corrupt.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fs_helpers.hpp"
#include "support/temp_dir.hpp"
#include "utils/error_codes.hpp"

namespace {

using fsutil_test::get;
using fsutil_test::names_in;
using fsutil_test::put;

TEST(Corrupt, SetAsideNameReplacesTheExtension) {
  struct Row {
    const char* path;
    std::int64_t secs;
    const char* expected;
  };
  // Only the last extension is replaced, so "a.b.json" keeps its "a.b". A name without an
  // extension still gets ".json" at the end.
  const Row rows[] = {
      {"/d/notes.json", 1700000000, "/d/notes.corrupt-1700000000.json"},
      {"/d/settings_store.json", 5, "/d/settings_store.corrupt-5.json"},
      {"/d/unsettled", 7, "/d/unsettled.corrupt-7.json"},
      {"/d/a.b.json", 1, "/d/a.b.corrupt-1.json"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fsutil::corrupt_path(row.path, row.secs), row.expected) << row.path;
  }
}

TEST(Corrupt, SetAsideMovesTheFileUnderTheSecondsOfNow) {
  test_support::TempDir tmp;
  put(tmp.path() / "notes.json", "{not json");
  // The 999 milliseconds show that the time is cut down to whole seconds: rounding would give
  // 1700000001.
  auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'999));

  auto r = fsutil::set_aside_corrupt(tmp.path() / "notes.json", now);

  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(*r, tmp.path() / "notes.corrupt-1700000000.json");
  EXPECT_THAT(names_in(tmp.path()), ::testing::ElementsAre("notes.corrupt-1700000000.json"));
  EXPECT_EQ(get(*r), "{not json");
}

TEST(Corrupt, SetAsideInTheSameSecondKeepsEveryEarlierCopy) {
  test_support::TempDir tmp;
  // With one fixed second, all three moves want the same name. The first gets it plain, the next
  // two get "-1" and "-2".
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  for (const char* body : {"{first", "{second", "{third"}) {
    // The file is written anew each round because the move before took it away.
    put(tmp.path() / "notes.json", body);
    ASSERT_TRUE(fsutil::set_aside_corrupt(tmp.path() / "notes.json", now));
  }
  EXPECT_THAT(names_in(tmp.path()),
              ::testing::UnorderedElementsAre("notes.corrupt-1700000000.json", "notes.corrupt-1700000000-1.json",
                                              "notes.corrupt-1700000000-2.json"));
  EXPECT_EQ(get(tmp.path() / "notes.corrupt-1700000000.json"), "{first");
  // Reading the first and the last copy shows that the counter follows the order of the moves and
  // that no copy was overwritten.
  EXPECT_EQ(get(tmp.path() / "notes.corrupt-1700000000-2.json"), "{third");
}

// With nothing to move the caller gets an error and not a path that does not exist.
TEST(Corrupt, SetAsideOfAMissingFileIsNotFound) {
  test_support::TempDir tmp;
  auto r = fsutil::set_aside_corrupt(tmp.path() / "notes.json", std::chrono::system_clock::now());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, utils::NOT_FOUND);
}

// Any entry moves as itself under a dated name that keeps its extension; its companions
// (a database's journal) move along to the same name, and a name taken by either is skipped.
TEST(Corrupt, ADamagedEntryMovesWithItsCompanionsKeepingItsExtension) {
  test_support::TempDir tmp;
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  // These suffixes are added to the full file name, as in "history.db-journal". No "-wal" file is
  // created here, so an absent companion must not stop the move.
  constexpr std::string_view COMPANIONS[] = {"-journal", "-wal"};
  put(tmp.path() / "history.db", "damaged");
  put(tmp.path() / "history.db-journal", "its journal");
  // Only the journal's dated name is taken; the one for the database is still free. Both must go
  // on to "-1" all the same, or the database would end up beside a journal that belongs to an
  // older copy.
  put(tmp.path() / "history.corrupt-1700000000.db-journal", "an earlier journal");
  // The link leads nowhere, so a move that followed it would report a missing file.
  std::filesystem::create_symlink(tmp.path() / "nowhere", tmp.path() / "recordings");

  auto kept = fsutil::set_aside_damaged(tmp.path() / "history.db", now, COMPANIONS);
  ASSERT_TRUE(kept) << kept.error().detail;
  EXPECT_EQ(*kept, tmp.path() / "history.corrupt-1700000000-1.db");
  EXPECT_EQ(get(*kept), "damaged");
  EXPECT_EQ(get(tmp.path() / "history.corrupt-1700000000-1.db-journal"), "its journal");
  EXPECT_EQ(get(tmp.path() / "history.corrupt-1700000000.db-journal"), "an earlier journal");

  auto link = fsutil::set_aside_damaged(tmp.path() / "recordings", now);
  ASSERT_TRUE(link) << link.error().detail;
  // Without an extension nothing follows the seconds, unlike the fixed ".json" of the other naming
  // function.
  EXPECT_EQ(*link, tmp.path() / "recordings.corrupt-1700000000");
  EXPECT_EQ(std::filesystem::read_symlink(*link), tmp.path() / "nowhere");
  // The names come sorted, and a hyphen sorts before a dot, which puts the "-1" entries ahead of
  // the earlier journal.
  EXPECT_THAT(names_in(tmp.path()),
              ::testing::ElementsAre("history.corrupt-1700000000-1.db", "history.corrupt-1700000000-1.db-journal",
                                     "history.corrupt-1700000000.db-journal", "recordings.corrupt-1700000000"));
}

}  // namespace
