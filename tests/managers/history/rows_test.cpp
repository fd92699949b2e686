// History rows as the pages see them: saving, updating, reading, searching, paging,
// clearing and deleting, with the events each change sends.
#include <fstream>

#include "logging/facility.hpp"
#include "managers/history/history_fixture.hpp"
#include "managers/history/recording_path.hpp"

namespace {

using history_test::Env;
using history_test::MARCH_5_1507;
using managers::history::HistoryEntry;

std::vector<std::string> texts(const std::vector<HistoryEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.transcription_text);
  return out;
}

// The event is compared as one whole string, so key order, spacing and escaping are all pinned:
// quotes in the text are escaped, Thai stays as raw UTF-8, and the absent prompt is sent as null
// instead of being left out.
TEST(HistoryRows, SaveAnswersTheRowAndAnnouncesItByteForByte) {
  Env env;
  auto m = env.start();
  auto saved = m->save_entry("mirn-1772698020.wav", "สวัสดี \"โลก\"", true, std::string("Hello"), std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->id, 1);
  EXPECT_FALSE(saved->saved);
  EXPECT_EQ(saved->timestamp, MARCH_5_1507);
  ASSERT_EQ(env.events.sent.size(), 1u);
  EXPECT_EQ(env.events.sent[0],
            "history-update-payload "
            R"({"action":"added","entry":{"id":1,"file_name":"mirn-1772698020.wav","timestamp":1772698020,)"
            R"("saved":false,"title":"March  5, 2026 -  3:07PM","transcription_text":"สวัสดี \"โลก\"",)"
            R"("post_processed_text":"Hello","post_process_prompt":null,"post_process_requested":true}})");
  auto read = m->get_entry_by_id(1);
  // Two layers to check before `**read`: the outer result fails when the read fails, the inner
  // optional is empty when there is no such row.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, *saved);
}

TEST(HistoryRows, TitlesFollowTheLocalClock) {
  // Day and hour are padded with a blank to two places. The last two rows are 60 seconds apart and
  // straddle noon, so AM turns to PM while the hour goes from 11 to 12; midnight is also written
  // as 12, not 0.
  struct Row {
    std::int64_t secs;
    const char* title;
  } rows[] = {
      {MARCH_5_1507, "March  5, 2026 -  3:07PM"},
      {1798736400, "January  1, 2027 - 12:00AM"},  // midnight in Bangkok, still 2026 in UTC
      {1773550740, "March 15, 2026 - 11:59AM"},
      {1773550800, "March 15, 2026 - 12:00PM"},
  };
  for (const auto& row : rows) {
    Env env;
    // Set before the save, since the title is made from the clock's time at that moment; `a.wav`
    // carries no time of its own.
    env.clock.set_wall(utils::Clock::WallTime{std::chrono::seconds{row.secs}});
    auto saved = env.start()->save_entry("a.wav", "x", true, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, row.title) << row.secs;
  }
  // The largest 64-bit second count has no usable calendar date, so the title falls back to the
  // bare number.
  EXPECT_EQ(managers::history::format_title(std::numeric_limits<std::int64_t>::max()), "Recording 9223372036854775807");
}

TEST(HistoryRows, UpdateChangesOnlyTheTextsAndAnnouncesTheRow) {
  Env env;
  auto m = env.start();
  ASSERT_TRUE(m->save_entry("mirn-1.wav", "", true, std::nullopt, std::nullopt));
  // Drops the save's own event, so that the count of one below belongs to the update alone.
  env.events.sent.clear();
  auto updated = m->update_transcription(1, "มาแล้ว", std::nullopt, std::string("mirn:partial"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->file_name, "mirn-1.wav");
  EXPECT_EQ(updated->post_process_prompt, "mirn:partial");
  ASSERT_EQ(env.events.sent.size(), 1u);
  EXPECT_TRUE(env.events.sent[0].starts_with(R"(history-update-payload {"action":"updated","entry":{"id":1,)"));

  // Emptied again so that the last check proves a refused update announces nothing.
  env.events.sent.clear();
  auto missing = m->update_transcription(42, "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "History entry 42 not found");
  EXPECT_TRUE(env.events.sent.empty());
}

TEST(HistoryRows, LatestCompletedSkipsWaitingAndPartialRows) {
  Env env;
  auto m = env.start();
  // An empty table is a success holding no entry, not an error: the first `*` opens the result and
  // the optional inside is empty.
  EXPECT_FALSE(*m->get_latest_completed_entry());
  env.insert(30, "done");
  env.insert(20, "");  // waiting for the retry queue
  const auto partial = env.insert(10, "half");
  env.exec("UPDATE transcription_history SET post_process_prompt = 'mirn:partial' WHERE id = " +
           std::to_string(partial));
  // Only the first of the three rows qualifies. The second has an empty text; the third has text,
  // but its prompt is the partial marker, so a test for non-empty text alone would wrongly answer
  // "half".
  auto latest = m->get_latest_completed_entry();
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->transcription_text, "done");
}

TEST(HistoryRows, SearchMatchesLiterallyNewestFirst) {
  Env env;
  auto m = env.start();
  // Most texts come with a decoy that a wildcard reading would also hit: an unescaped `50%` would
  // find "500 items" too, and `a_b` would find "axb". "ABC" goes in before "abc", which fixes
  // their order in the results.
  for (const char* text : {"50% off", "500 items", "a_b", "axb", R"(C:\x)", "C:x", "สวัสดีครับ", "ABC", "abc"}) {
    env.insert(0, text);
  }
  // Found by its polished text only, yet listed below as "raw words", because `texts` collects the
  // raw transcription.
  const auto polished = env.insert(0, "raw words");
  env.exec("UPDATE transcription_history SET post_processed_text = 'polished สวัสดี' WHERE id = " +
           std::to_string(polished));
  // Blanks around a query are trimmed, the ideographic space U+3000 included. A query of nothing
  // but blanks finds no rows instead of all of them.
  struct Row {
    const char* query;
    std::vector<std::string> found;
  } rows[] = {
      {"50%", {"50% off"}},
      {"a_b", {"a_b"}},
      {R"(C:\x)", {R"(C:\x)"}},
      {"  สวัสดี\u3000", {"raw words", "สวัสดีครับ"}},
      {"abc", {"abc", "ABC"}},  // ASCII letters fold
      {" \t ", {}},
      {"%", {"50% off"}},
      {"_", {"a_b"}},
  };
  for (const auto& row : rows) {
    auto found = m->search_entries(row.query, 100);
    ASSERT_TRUE(found) << row.query;
    EXPECT_EQ(texts(*found), row.found) << row.query;
  }
  // Five rows contain an "a" in either case, so the limit of 2 really cuts, and it keeps the
  // newest.
  auto capped = m->search_entries("a", 2);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 2u);
  EXPECT_EQ(capped->front().transcription_text, "raw words");
}

TEST(HistoryRows, PagesWalkTheTableNewestFirst) {
  Env env;
  auto m = env.start();
  for (int i = 1; i <= 5; ++i) env.insert(0, "row " + std::to_string(i));
  // The cursor is exclusive: 4 with limit 2 gives 3 and 2, and `has_more` is true because row 1 is
  // left. Limit 0 gives an empty page but still reports the rows behind the cursor.
  struct Row {
    std::optional<std::int64_t> cursor;
    std::optional<std::uint64_t> limit;
    std::vector<std::int64_t> ids;
    bool has_more;
  } rows[] = {
      {std::nullopt, 2, {5, 4}, true},
      {4, 2, {3, 2}, true},
      {2, 2, {1}, false},
      {3, 2, {2, 1}, false},  // exactly n rows behind the cursor
      {4, 0, {}, true},
      {std::nullopt, 250, {5, 4, 3, 2, 1}, false},
      {3, std::nullopt, {5, 4, 3, 2, 1}, false},  // a cursor without a limit is not applied
      {1, 10, {}, false},
  };
  for (const auto& row : rows) {
    auto page = m->get_entries_page(row.cursor, row.limit);
    ASSERT_TRUE(page);
    std::vector<std::int64_t> ids;
    for (const auto& e : page->entries) ids.push_back(e.id);
    // The -1 and 999 only label a missing cursor or limit in a failure message; no row above uses
    // them as real values.
    EXPECT_EQ(ids, row.ids) << row.cursor.value_or(-1) << "/" << row.limit.value_or(999);
    EXPECT_EQ(page->has_more, row.has_more) << row.cursor.value_or(-1) << "/" << row.limit.value_or(999);
  }
  // With 155 rows in the table a limit of 250 is cut to 100. The five rows above were too few to
  // show that cap.
  for (int i = 0; i < 150; ++i) env.insert(0);
  auto big = m->get_entries_page(std::nullopt, 250);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->entries.size(), 100u);
  EXPECT_TRUE(big->has_more);
}

TEST(HistoryRows, ToggleFlipsOnceEachTimeAndRefusesAMissingRow) {
  Env env;
  auto m = env.start();
  const auto id = env.insert(0);
  ASSERT_TRUE(m->toggle_saved(id));
  EXPECT_TRUE((*m->get_entry_by_id(id))->saved);
  ASSERT_TRUE(m->toggle_saved(id));
  EXPECT_FALSE((*m->get_entry_by_id(id))->saved);
  // The event carries the id but not the new state, so switching on and switching off send
  // identical bytes.
  EXPECT_EQ(env.events.sent, (std::vector<std::string>{R"(history-update-payload {"action":"toggled","id":1})",
                                                       R"(history-update-payload {"action":"toggled","id":1})"}));
  env.events.sent.clear();
  // Unlike a deletion, which succeeds for an unknown id, a toggle needs the row to exist and sends
  // nothing without it.
  auto missing = m->toggle_saved(99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "Query returned no rows");
  EXPECT_TRUE(env.events.sent.empty());
}

TEST(HistoryRows, ClearKeepsWaitingRowsAndRemovesTheOthersAudio) {
  Env env;
  auto m = env.start();
  env.touch_recording("mirn-1.wav");
  env.touch_recording("mirn-2.wav");
  // Even this row goes: what spares a row from the clear is an empty text, meaning it still waits
  // for its transcription.
  env.insert(0, "kept by the user", true, "mirn-1.wav");
  const auto waiting = env.insert(0, "", false, "mirn-2.wav");
  ASSERT_TRUE(m->clear_finished());
  EXPECT_EQ(env.ids(), std::vector<std::int64_t>{waiting});
  EXPECT_FALSE(env.recording_exists("mirn-1.wav"));
  EXPECT_TRUE(env.recording_exists("mirn-2.wav"));
  // Clearing sends no event for the rows it removes.
  EXPECT_TRUE(env.events.sent.empty());
}

TEST(HistoryRows, DeleteRemovesOnlyAValidAudioFileAndAlwaysAnnounces) {
  Env env;
  auto m = env.start();
  env.touch_recording("mirn-1.wav");
  // Sits beside the recordings, where the name `../x.wav` would lead if it were joined to their
  // folder unchecked.
  std::ofstream(env.app_data / "x.wav") << "outside";
  const auto good = env.insert(0, "a", false, "mirn-1.wav");
  const auto escaping = env.insert(0, "b", false, "../x.wav");
  ASSERT_TRUE(m->delete_entry(good));
  // The bad name stops only the file removal; the row is still deleted and announced.
  ASSERT_TRUE(m->delete_entry(escaping));
  // No row has this id, yet the call succeeds and sends its event like the others.
  ASSERT_TRUE(m->delete_entry(77));
  EXPECT_TRUE(env.ids().empty());
  EXPECT_FALSE(env.recording_exists("mirn-1.wav"));
  EXPECT_TRUE(std::filesystem::exists(env.app_data / "x.wav"));
  EXPECT_EQ(env.events.sent, (std::vector<std::string>{R"(history-update-payload {"action":"deleted","id":1})",
                                                       R"(history-update-payload {"action":"deleted","id":2})",
                                                       R"(history-update-payload {"action":"deleted","id":77})"}));
}

TEST(HistoryRows, AFailedAnnouncementIsLoggedAndTheSaveStands) {
  Env env;
  auto m = env.start();
  env.events.fail = true;
  // Must exist before the save, or the logged failure would not be captured.
  logging::CaptureSink logs;
  ASSERT_TRUE(m->save_entry("a.wav", "x", true, std::nullopt, std::nullopt));
  EXPECT_TRUE(logs.contains("Failed to emit history-updated event: the main loop is gone"));
  EXPECT_EQ(env.ids().size(), 1u);
}

TEST(RecordingPath, NamesAreOnePlainComponent) {
  test_support::TempDir dir;
  // The target is never created, so this link dangles. It must still be refused although a plain
  // missing file is accepted, so the check has to look at the link itself and not follow it.
  std::filesystem::create_symlink(dir.path() / "target.wav", dir.path() / "x.wav");
  std::filesystem::create_directory(dir.path() / "d.wav");
  // "Invalid recording filename" is about the name alone, "Invalid recording file" about what is
  // found on disk under a good name. The length limit is 128 bytes with the extension: 124 + 4
  // passes, 125 + 4 does not.
  struct Row {
    std::string name;
    const char* error;  // nullptr: accepted
  } rows[] = {
      {"mirn-1700000000.wav", nullptr},
      {"missing.wav", nullptr},
      {"a.wav", nullptr},
      {".wav", "Invalid recording filename"},
      {std::string(124, 'a') + ".wav", nullptr},
      {std::string(125, 'a') + ".wav", "Invalid recording filename"},
      {"a.WAV", "Invalid recording filename"},
      {"a b.wav", "Invalid recording filename"},
      {"é.wav", "Invalid recording filename"},
      {"../x.wav", "Invalid recording filename"},
      {"a/b.wav", "Invalid recording filename"},
      {"x.wav", "Invalid recording file"},
      {"d.wav", "Invalid recording file"},
  };
  for (const auto& row : rows) {
    auto path = managers::history::recording_path(dir.path(), row.name);
    if (row.error == nullptr) {
      ASSERT_TRUE(path) << row.name;
      EXPECT_EQ(*path, dir.path() / row.name);
    } else {
      ASSERT_FALSE(path) << row.name;
      EXPECT_EQ(path.error().detail, row.error) << row.name;
    }
  }
}

}  // namespace
