// The history commands in the built program, driven through its control socket over a
// database file seeded before start.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"
#include "sqlite/database.hpp"
#include "support/sim_app_process.hpp"
#include "support/wait.hpp"

namespace {

using nlohmann::json;

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(HistoryProcess, TheRunningAppPagesSearchesAndTogglesItsHistory) {
  const std::filesystem::path folder = "Library/Application Support/app.mirn.mac";
  // An older build left the data folder open to others and a history at version 3.
  auto seed = [&](const std::filesystem::path& home) {
    const auto data = home / folder;
    std::filesystem::create_directories(data);
    ::chmod(data.c_str(), 0755);
    auto db = sqlite::Database::open(data / "history.db", {});
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(
        "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, "
        "timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, transcription_text TEXT "
        "NOT NULL, post_processed_text TEXT, post_process_prompt TEXT);"
        "INSERT INTO transcription_history (file_name, timestamp, title, transcription_text) VALUES "
        "('mirn-1.wav', 1700000000, 'November 15, 2023 -  5:13AM', 'สวัสดี 100%'), "
        "('mirn-2.wav', 1700000060, 'November 15, 2023 -  5:14AM', 'second');"
        "PRAGMA user_version = 3;"));
  };
  test_support::SimAppProcess app({.before_start = seed});
  const auto data = app.home / folder;
  auto& client = *app.session;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.ask({{"subscribe", true}}), json::parse(R"({"id":1,"resolve":null})"));

  auto page = client.ask({{"invoke", "get_history_entries"}, {"args", {{"limit", 1}}}});
  EXPECT_EQ(page, json::parse(R"({"id":2,"resolve":{"entries":[{"id":2,"file_name":"mirn-2.wav",
      "timestamp":1700000060,"saved":false,"title":"November 15, 2023 -  5:14AM","transcription_text":"second",
      "post_processed_text":null,"post_process_prompt":null,"post_process_requested":false}],"has_more":true}})"));
  auto found = client.ask({{"invoke", "search_history_entries"}, {"args", {{"query", "100%"}}}});
  ASSERT_EQ(found["resolve"].size(), 1u) << found;
  EXPECT_EQ(found["resolve"][0]["transcription_text"], "สวัสดี 100%");

  // The event may come before or after the answer, and the app's own events (the trust
  // watchdog's first state, late under load) may come in between.
  EXPECT_EQ(client.ask({{"invoke", "toggle_history_entry_saved"}, {"args", {{"id", 1}}}}),
            json::parse(R"({"id":4,"resolve":null})"));
  const json toggled = json::parse(R"({"event":"history-update-payload","target":null,)"
                                   R"("payload":{"action":"toggled","id":1}})");
  EXPECT_TRUE(client.wait([&](const json& line) { return line == toggled; }));
  EXPECT_EQ(client.ask({{"invoke", "toggle_history_entry_saved"}, {"args", {{"id", 9}}}}),
            json::parse(R"({"id":5,"reject":"Query returned no rows"})"));
  EXPECT_EQ(client.ask({{"invoke", "get_audio_file_path"}, {"args", {{"fileName", "../x.wav"}}}}),
            json::parse(R"({"id":6,"reject":"Invalid recording filename"})"));

  // A NUL would have cut the pattern short and matched every row.
  EXPECT_EQ(client.ask({{"invoke", "search_history_entries"}, {"args", {{"query", std::string(1, '\0')}}}}),
            json::parse(R"({"id":7,"reject":"Search text must not contain a NUL character"})"));
  // The rows from before the search index are indexed in the background, and what a
  // deletion leaves in the index is purged there too.
  EXPECT_EQ(client.ask({{"invoke", "delete_history_entry"}, {"args", {{"id", 2}}}}),
            json::parse(R"({"id":8,"resolve":null})"));
  std::int64_t left = -1;
  test_support::wait_until(
      [&] {
        auto watch = sqlite::Database::open(data / "history.db", {});
        left = watch ? watch->query_int("SELECT backlog + purge_pending FROM history_search_state").value_or(-1) : -1;
        return left == 0;
      },
      {}, std::chrono::seconds(30), std::chrono::milliseconds(100));
  EXPECT_EQ(left, 0);
  found = client.ask({{"invoke", "search_history_entries"}, {"args", {{"query", "สวัสดี"}}}});
  ASSERT_EQ(found["resolve"].size(), 1u) << found;
  EXPECT_EQ(found["resolve"][0]["transcription_text"], "สวัสดี 100%");

  // The data folder is private again, the file too, and the schema is current.
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "recordings"), 0700u);
  EXPECT_EQ(mode_of(data / "history.db"), 0600u);
  EXPECT_TRUE(std::filesystem::exists(data / "history.privacy-v1"));
  app.stop();
  auto db = sqlite::Database::open(data / "history.db", {});
  ASSERT_TRUE(db);
  EXPECT_EQ(db->query_int("PRAGMA user_version").value_or(-1), 4);
  EXPECT_EQ(db->query_int("SELECT saved FROM transcription_history WHERE id = 1").value_or(-1), 1);
}

}  // namespace
