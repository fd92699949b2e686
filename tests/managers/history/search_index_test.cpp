// Searching through the index: the same answers as the scan of every row, a file from
// before the index that opens and is indexed in the background, and deleted text that
// leaves nothing behind in the file, also when the app ended before the purge.
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "logging/facility.hpp"
#include "managers/history/error_codes.hpp"
#include "managers/history/history_fixture.hpp"
#include "managers/history/search_index.hpp"

namespace {

using history_test::Env;
using managers::history::HistoryEntry;
using managers::history::HistoryManager;

// A blocking pool that runs nothing until the test says so; dropping it is the app
// ending with the work still queued.
struct HeldJobs {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;

  managers::history::SpawnBlocking spawner() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
      return true;
    };
  }
  std::size_t queued() {
    std::lock_guard lock(mutex);
    return jobs.size();
  }
  bool run_one() {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex);
      if (jobs.empty()) return false;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    job();
    return true;
  }
  void run_all() {
    while (run_one()) {
    }
  }
};

// A blocking pool of its own threads, joined when it ends.
struct ThreadPerJob {
  std::mutex mutex;
  std::vector<std::thread> threads;

  managers::history::SpawnBlocking spawner() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex);
      threads.emplace_back(std::move(job));
      return true;
    };
  }
  // Jobs queue their next step from their own thread: join until none is left.
  void join_all() {
    for (;;) {
      std::vector<std::thread> batch;
      {
        std::lock_guard lock(mutex);
        batch.swap(threads);
      }
      if (batch.empty()) return;
      for (auto& t : batch) t.join();
    }
  }
};

std::shared_ptr<HistoryManager> start_held(Env& env, HeldJobs& held) {
  auto deps = env.deps();
  deps.spawn_blocking = held.spawner();
  auto m = HistoryManager::create(env.app_data, deps);
  EXPECT_TRUE(m) << (m ? "" : m.error().detail);
  return m ? *m : nullptr;
}

// What a file without the index looks like: an older build's, or one whose index was lost.
void drop_index(const Env& env) {
  env.exec(
      "DROP TRIGGER history_search_insert; DROP TRIGGER history_search_delete; DROP TRIGGER history_search_update; "
      "DROP TABLE history_search; DROP TABLE history_search_state;");
}

bool index_complete(const Env& env) {
  return env.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'history_search'") == 1 &&
         env.query("SELECT backlog FROM history_search_state") == 0;
}

// FTS5's own check that the index holds exactly what the table holds.
void expect_index_matches_table(const Env& env) {
  auto db = env.raw();
  auto checked = db.exec("INSERT INTO history_search (history_search) VALUES ('integrity-check')");
  EXPECT_TRUE(checked) << (checked ? "" : checked.error().detail);
}

// FTS5 answers a full merge with fewer than two changed rows when there is nothing to merge.
bool single_segment(const Env& env) {
  auto db = env.raw();
  const auto before = db.total_changes();
  auto merged = db.exec("INSERT INTO history_search (history_search, rank) VALUES ('merge', -100000)");
  return merged && db.total_changes() - before < 2;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every run of three characters of `text`, as the index stores them.
std::vector<std::string> trigrams(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 3 < starts.size(); ++i) out.push_back(text.substr(starts[i], starts[i + 3] - starts[i]));
  return out;
}

// The fragments of `markers` still readable anywhere in the database's files.
std::vector<std::string> leftovers(const Env& env, const std::vector<std::string>& markers) {
  std::string bytes = file_bytes(env.db_path());
  for (const char* companion : {"-journal", "-wal"}) {
    bytes += file_bytes(env.db_path().string() + companion);
  }
  std::vector<std::string> found;
  for (const auto& marker : markers) {
    for (const auto& piece : trigrams(marker)) {
      if (bytes.find(piece) != std::string::npos) found.push_back(piece);
    }
  }
  return found;
}

std::vector<std::string> texts(const utils::Result<std::vector<HistoryEntry>>& rows) {
  std::vector<std::string> out;
  if (!rows) return {"error: " + rows.error().detail};
  for (const auto& r : rows.value()) out.push_back(r.post_processed_text.value_or(r.transcription_text));
  return out;
}

struct Query {
  const char* name;
  const char* query;
  std::int64_t limit;
  std::vector<std::string> found;  // shown text (polished when there is one), newest first
};

TEST(HistorySearchIndex, AnswersEqualTheScanWithAndWithoutTheIndex) {
  Env env;
  auto m = env.start();
  // Oldest first; the one polished row is found by either of its texts.
  for (const char* text : {"ประชุมทีมเรื่องงบประมาณ", "meeting about the budget", "ประชุม budget review ตอนบ่าย",
                           "50% off", "500 items", "a_b c", "axb c", R"(C:\x\y)", "C:x", "école", "ÉCOLE du soir",
                           "say \"hi\" now", "Привет мир", "ant bee", "ab"}) {
    env.insert(0, text);
  }
  const auto polished = env.insert(0, "raw budget words");
  env.exec("UPDATE transcription_history SET post_processed_text = 'งบประมาณ polished' WHERE id = " +
           std::to_string(polished));
  ASSERT_TRUE(index_complete(env));
  const std::vector<Query> queries = {
      {"Thai", "งบประมาณ", 100, {"งบประมาณ polished", "ประชุมทีมเรื่องงบประมาณ"}},
      {"English, ASCII case folded", "BUDGET", 100, {"งบประมาณ polished", "ประชุม budget review ตอนบ่าย",
                                                     "meeting about the budget"}},
      {"mixed scripts", "ประชุม budget", 100, {"ประชุม budget review ตอนบ่าย"}},
      {"percent is literal", "50%", 100, {"50% off"}},
      {"underscore is literal", "a_b", 100, {"a_b c"}},
      {"backslash is literal", R"(C:\x)", 100, {R"(C:\x\y)"}},
      {"under three characters scans", "ab", 100, {"ab", "meeting about the budget"}},
      {"one character scans", "_", 100, {"a_b c"}},
      {"accents are not folded", "école", 100, {"école"}},
      {"accented capitals are not folded", "ÉCOLE", 100, {"ÉCOLE du soir"}},
      {"non-ASCII case is not folded", "привет", 100, {}},
      {"quotes are literal", "\"hi\"", 100, {"say \"hi\" now"}},
      {"absent", "ไม่มีคำนี้", 100, {}},
      {"pieces apart are no match", "antbee", 100, {}},
      {"limit keeps the newest", "budget", 2, {"งบประมาณ polished", "ประชุม budget review ตอนบ่าย"}},
      // The index proposes "ÉCOLE du soir" first (it folds all of Unicode); the LIKE turns
      // it down and the limit still reaches the row that matches.
      {"a refused proposal does not use up the limit", "école", 1, {"école"}},
      {"blanks around are trimmed", " \u3000 budget review\t", 100, {"ประชุม budget review ตอนบ่าย"}},
  };
  std::vector<std::vector<std::string>> indexed;
  for (const auto& q : queries) {
    indexed.push_back(texts(m->search_entries(q.query, q.limit)));
    EXPECT_EQ(indexed.back(), q.found) << q.name;
  }
  drop_index(env);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(texts(m->search_entries(queries[i].query, queries[i].limit)), indexed[i]) << queries[i].name;
  }
}

TEST(HistorySearchIndex, AQueryHoldingNulIsRefusedInsteadOfMatchingEverything) {
  Env env;
  auto m = env.start();
  env.insert(0, "first");
  env.insert(0, "second");
  for (const char* name : {"alone", "inside", "after"}) {
    const std::string query = name == std::string("alone")    ? std::string(1, '\0')
                              : name == std::string("inside") ? std::string("fi\0st", 5)
                                                              : std::string("second\0", 7);
    auto found = m->search_entries(query, 100);
    ASSERT_FALSE(found) << name << " answered " << found->size() << " rows";
    EXPECT_EQ(found.error().code, managers::history::INVALID_QUERY) << name;
  }
}

TEST(HistorySearchIndex, AFileWithoutTheIndexOpensAndIsIndexedInTheBackground) {
  Env env;
  env.settings.recording_retention_period = settings::RecordingRetentionPeriod::Never;
  ASSERT_TRUE(env.start());
  drop_index(env);
  // Over two build batches of rows, written when there was no index.
  const auto rows = 2 * managers::history::SEARCH_INDEX_BATCH + 7;
  {
    auto db = env.raw();
    ASSERT_TRUE(db.exec("BEGIN"));
    for (std::int64_t i = 0; i < rows; ++i) {
      auto stmt = db.prepare(
          "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text) VALUES "
          "('', 1, 't', ?1)");
      ASSERT_TRUE(stmt);
      stmt->bind(1, "บันทึกที่ " + std::to_string(i) + (i % 100 == 7 ? " rare word" : ""));
      ASSERT_TRUE(stmt->step());
    }
    ASSERT_TRUE(db.exec("COMMIT"));
  }
  HeldJobs held;
  auto m = start_held(env, held);
  ASSERT_TRUE(m);
  EXPECT_EQ(env.query("PRAGMA user_version"), 4);
  EXPECT_EQ(held.queued(), 1u) << "start-up hands the build on instead of doing it";
  EXPECT_FALSE(index_complete(env));
  // While the build runs, searches scan, and writes of both old and new rows go on.
  EXPECT_EQ(texts(m->search_entries("rare word", 100)).size(), 10u);
  ASSERT_TRUE(held.run_one());
  ASSERT_TRUE(m->delete_entry(8));  // not indexed yet
  ASSERT_TRUE(m->delete_entry(rows));  // indexed by the first batch
  ASSERT_TRUE(m->update_transcription(107, "rare word changed", std::nullopt, std::nullopt));
  ASSERT_TRUE(m->save_entry("mirn-1.wav", "a new rare word", true, std::nullopt, std::nullopt));
  EXPECT_EQ(texts(m->search_entries("rare word", 100)).size(), 11u);
  held.run_all();
  ASSERT_TRUE(index_complete(env));
  expect_index_matches_table(env);
  EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), 0);
  EXPECT_TRUE(single_segment(env)) << "the build's segments are merged into one, not left to later saves";
  auto after = texts(m->search_entries("rare word", 100));
  EXPECT_EQ(after.size(), 11u);
  EXPECT_EQ(after.front(), "a new rare word");
  drop_index(env);
  EXPECT_EQ(texts(m->search_entries("rare word", 100)), after);
}

TEST(HistorySearchIndex, AnIncompleteIndexIsMadeAnew) {
  Env env;
  ASSERT_TRUE(env.start());
  env.insert(0, "kept text");
  env.exec("DROP TRIGGER history_search_update");
  HeldJobs held;
  auto m = start_held(env, held);
  ASSERT_TRUE(m);
  held.run_all();
  EXPECT_TRUE(index_complete(env));
  EXPECT_EQ(env.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'history_search_update'"), 1);
  ASSERT_TRUE(m->update_transcription(1, "changed text", std::nullopt, std::nullopt));
  expect_index_matches_table(env);
  EXPECT_EQ(texts(m->search_entries("changed", 100)), std::vector<std::string>{"changed text"});
}

// Texts no other row shares, in both scripts.
const std::vector<std::string> MARKERS = {"qzjxvkwp", "ฃฅฆฌฎฏฐ", "vqkz ฑฒณ"};

TEST(HistorySearchIndex, DeletedTextLeavesNothingInTheFile) {
  struct Way {
    const char* name;
    std::function<void(Env&, HistoryManager&, const std::vector<std::int64_t>&)> remove;
  } ways[] = {
      {"delete", [](Env&, HistoryManager& m,
                    const std::vector<std::int64_t>& ids) { for (auto id : ids) ASSERT_TRUE(m.delete_entry(id)); }},
      {"clear", [](Env&, HistoryManager& m, const std::vector<std::int64_t>&) { ASSERT_TRUE(m.clear_finished()); }},
      {"retention",
       [](Env& env, HistoryManager& m, const std::vector<std::int64_t>&) {
         env.settings.recording_retention_period = settings::RecordingRetentionPeriod::Day1;
         ASSERT_TRUE(m.cleanup_old_entries());
       }},
      {"edit", [](Env&, HistoryManager& m, const std::vector<std::int64_t>& ids) {
         for (auto id : ids) ASSERT_TRUE(m.update_transcription(id, "plain words", std::nullopt, std::nullopt));
       }}};
  for (const auto& way : ways) {
    Env env;
    HeldJobs held;
    auto m = start_held(env, held);
    ASSERT_TRUE(m);
    held.run_all();
    std::vector<std::int64_t> ids;
    for (const auto& marker : MARKERS) ids.push_back(env.insert(2 * 86'400, "before " + marker + " after"));
    env.exec("UPDATE transcription_history SET post_processed_text = 'polished ' || transcription_text");
    way.remove(env, *m, ids);
    EXPECT_EQ(held.queued(), 1u) << way.name << ": one purge for the whole burst";
    EXPECT_FALSE(leftovers(env, MARKERS).empty()) << way.name << ": the index still holds them before the purge";
    held.run_all();
    EXPECT_EQ(leftovers(env, MARKERS), std::vector<std::string>{}) << way.name;
    EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), 0) << way.name;
    expect_index_matches_table(env);
  }
}

// An update asks for the purge (a rewrite of the whole index) only when text leaves the
// row; a dictation's update keeps its raw text and adds the polished one. Also on a file
// whose trigger an earlier build wrote, which asked for a purge at every update.
TEST(HistorySearchIndex, OnlyAnUpdateThatRemovesTextAsksForAPurge) {
  struct Case {
    const char* name;
    std::optional<std::string> text_before, polished_before;  // no text: a waiting row
    std::string text_after;
    std::optional<std::string> polished_after;
    bool purge;
  };
  const std::vector<Case> cases{
      {"polished text added", "raw words", std::nullopt, "raw words", "Raw words.", false},
      {"same texts written again", "raw words", "Raw words.", "raw words", "Raw words.", false},
      {"waiting row filled", std::nullopt, std::nullopt, "late words", std::nullopt, false},
      {"text replaced", "raw words", std::nullopt, "other words", std::nullopt, true},
      {"polished text replaced", "raw words", "Raw words.", "raw words", "Raw words!", true},
      {"polished text dropped", "raw words", "Raw words.", "raw words", std::nullopt, true},
  };
  for (const auto& c : cases) {
    Env env;
    ASSERT_TRUE(env.start());
    env.exec(
        "DROP TRIGGER history_search_update; CREATE TRIGGER history_search_update AFTER UPDATE OF "
        "transcription_text, post_processed_text ON transcription_history WHEN old.id > (SELECT backlog FROM "
        "history_search_state) BEGIN INSERT INTO history_search (history_search, rowid, transcription_text, "
        "post_processed_text) VALUES ('delete', old.id, old.transcription_text, old.post_processed_text); INSERT "
        "INTO history_search (rowid, transcription_text, post_processed_text) VALUES (new.id, "
        "new.transcription_text, new.post_processed_text); UPDATE history_search_state SET purge_pending = 1 WHERE "
        "old.transcription_text != '' OR old.post_processed_text IS NOT NULL; END;");
    HeldJobs held;
    auto m = start_held(env, held);
    ASSERT_TRUE(m);
    held.run_all();
    auto row = m->save_entry("mirn-1.wav", c.text_before.value_or(""), true, c.polished_before, std::nullopt);
    ASSERT_TRUE(row);
    ASSERT_TRUE(m->update_transcription(row->id, c.text_after, c.polished_after, std::nullopt));
    EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), c.purge ? 1 : 0) << c.name;
    EXPECT_EQ(held.queued(), c.purge ? 1u : 0u) << c.name << ": the purge is asked for only when flagged";
    held.run_all();
    expect_index_matches_table(env);
    const auto shown = c.polished_after.value_or(c.text_after);
    EXPECT_EQ(texts(m->search_entries(shown.substr(0, 5), 10)), std::vector<std::string>{shown}) << c.name;
  }
}

TEST(HistorySearchIndex, APurgeCutShortByTheEndOfTheRunIsFinishedAtTheNextStart) {
  Env env;
  {
    HeldJobs held;
    auto m = start_held(env, held);
    ASSERT_TRUE(m);
    held.run_all();
    const auto id = env.insert(0, "note " + MARKERS[0] + " " + MARKERS[1]);
    ASSERT_TRUE(m->delete_entry(id));
    EXPECT_EQ(held.queued(), 1u);
    // The run ends here: the queued purge never runs.
  }
  EXPECT_FALSE(leftovers(env, MARKERS).empty());
  EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), 1);
  HeldJobs held;
  ASSERT_TRUE(start_held(env, held));
  EXPECT_EQ(held.queued(), 1u) << "the start hands the purge on";
  held.run_all();
  EXPECT_EQ(leftovers(env, MARKERS), std::vector<std::string>{});
  EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), 0);
}

TEST(HistorySearchIndex, TheOneTimePrivacyPurgeCoversTheIndex) {
  Env env;
  ASSERT_TRUE(env.start());
  // Left by a run that deleted before the purge flag existed.
  const auto id = env.insert(0, "note " + MARKERS[0]);
  env.exec("DELETE FROM transcription_history WHERE id = " + std::to_string(id) +
           "; UPDATE history_search_state SET purge_pending = 0;");
  ASSERT_FALSE(leftovers(env, MARKERS).empty());
  std::filesystem::remove(env.app_data / "history.privacy-v1");
  HeldJobs held;
  ASSERT_TRUE(start_held(env, held));
  EXPECT_EQ(held.queued(), 0u);
  EXPECT_EQ(leftovers(env, MARKERS), std::vector<std::string>{});
}

TEST(HistorySearchIndex, WritersOnSeveralThreadsKeepTheIndexInStep) {
  Env env;
  env.settings.recording_retention_period = settings::RecordingRetentionPeriod::Never;
  ThreadPerJob pool;
  std::shared_ptr<HistoryManager> m;
  {
    auto deps = env.deps();
    deps.spawn_blocking = pool.spawner();
    auto made = HistoryManager::create(env.app_data, deps);
    ASSERT_TRUE(made);
    m = *made;
  }
  std::vector<std::thread> writers;
  // Two writers, as a dictation's save and a command's deletion may meet.
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&m, w] {
      for (int i = 0; i < 30; ++i) {
        auto saved = m->save_entry("mirn-1.wav", "งานที่ " + std::to_string(w) + " note " + MARKERS[w % 2], true,
                                   std::nullopt, std::nullopt);
        ASSERT_TRUE(saved) << saved.error().detail;
        if (i % 3 == 0) {
          auto deleted = m->delete_entry(saved->id);
          ASSERT_TRUE(deleted) << deleted.error().detail;
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  pool.join_all();
  // A purge gives way while others write; the next deletion asks for it again.
  ASSERT_TRUE(m->delete_entry(0));
  pool.join_all();
  expect_index_matches_table(env);
  EXPECT_EQ(env.query("SELECT purge_pending FROM history_search_state"), 0);
  const auto indexed = texts(m->search_entries("note", 100));
  EXPECT_EQ(indexed.size(), 40u);
  drop_index(env);
  EXPECT_EQ(texts(m->search_entries("note", 100)), indexed);
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(HistoryErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(managers::history::INVALID_DATABASE, "invalid_database");
  EXPECT_STREQ(managers::history::SECURE_DELETE, "secure_delete");
  EXPECT_STREQ(managers::history::DAMAGED_SCHEMA, "damaged_schema");
  EXPECT_STREQ(managers::history::NEWER_SCHEMA, "newer_schema");
  EXPECT_STREQ(managers::history::BUSY, "busy");
  EXPECT_STREQ(managers::history::INVALID_QUERY, "invalid_query");
  EXPECT_STREQ(managers::history::NO_ROWS, "no_rows");
  EXPECT_STREQ(managers::history::INVALID_RECORDING_FILENAME, "invalid_recording_filename");
  EXPECT_STREQ(managers::history::INVALID_RECORDING_FILE, "invalid_recording_file");
}
