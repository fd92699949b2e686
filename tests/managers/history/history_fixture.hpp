/*
 * Gives each test its own data folder, builds managers over it, and opens separate plain
 * connections to prepare or inspect the same database file. The manager's settings, clock, events
 * and held ids all come from fields of Env, and the callbacks read those fields at each call, so a
 * test can change them while a manager is running. Env must therefore outlive the managers it
 * hands out. Rows can be inserted only once the current table exists, normally after start(). When
 * Env ends, it checks the file's integrity.
 */
#pragma once
// A history manager over a real database file in a temporary data folder, on a fake
// clock, in the Bangkok time zone, with the events it sends recorded.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/events.hpp"
#include "managers/history/history_manager.hpp"
#include "sqlite/database.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace history_test {

struct RecordingSink : bridge::EventSink {
  // Saves on several threads send events at once, so emit appends under this lock.
  std::mutex mutex;
  std::vector<std::string> sent;  // "name payload"
  // While set, emit answers an error and records nothing.
  bool fail = false;
  utils::Result<void> emit(const std::string& name, const std::string& payload_json) override {
    std::lock_guard lock(mutex);
    if (fail) return utils::fail("closed", "the main loop is gone");
    sent.push_back(name + " " + payload_json);
    return {};
  }
  utils::Result<void> emit_to(const std::string& label, const std::string& name,
                              const std::string& payload_json) override {
    sent.push_back(label + ":" + name + " " + payload_json);
    return {};
  }
};

// lstat reports on a link itself, not its target. The mask drops the file type, so 0100600 becomes
// 0600; a path that cannot be read gives 0.
inline mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Unix seconds of 15:07 on 5 March 2026 in Bangkok.
inline constexpr std::int64_t MARCH_5_1507 = 1772698020;

struct Env {
  // Declared first because app_data is built from it, and so destroyed last.
  test_support::TempDir dir;
  std::filesystem::path app_data = dir.path() / "Library/Application Support/app.mirn.mac";
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{MARCH_5_1507}}};
  settings::AppSettings settings{};
  // An empty list means that the queue is known and holds nothing; nullopt means that its contents
  // are not known yet.
  std::optional<std::vector<std::int64_t>> held = std::vector<std::int64_t>{};
  RecordingSink events;

  // In a POSIX TZ value the sign is reversed: -7 means seven hours ahead of UTC, so 15:07 local is
  // 08:07 UTC.
  Env() {
    ::setenv("TZ", "ICT-7", 1);
    ::tzset();
  }
  ~Env() { check_integrity(); }

  managers::history::HistoryDeps deps() {
    return {&clock, [this] { return settings; }, &events, [this] { return held; }};
  }
  // A failure is reported here and answered with null, so callers test the pointer before using
  // it.
  std::shared_ptr<managers::history::HistoryManager> start() {
    auto m = managers::history::HistoryManager::create(app_data, deps());
    EXPECT_TRUE(m) << (m ? "" : m.error().detail);
    return m ? *m : nullptr;
  }
  std::filesystem::path db_path() const { return app_data / "history.db"; }

  // A plain connection for looking at the file as it is on disk.
  sqlite::Database raw() const {
    sqlite::OpenOptions options;
    options.create = true;
    auto db = sqlite::Database::open(db_path(), options);
    if (!db) ADD_FAILURE() << db.error().detail;
    return std::move(*db);
  }
  std::int64_t query(const std::string& sql) const {
    auto db = raw();
    auto v = db.query_int(sql);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error().detail);
    return v.value_or(-1);
  }
  void exec(const std::string& sql) const {
    auto db = raw();
    auto r = db.exec(sql);
    ASSERT_TRUE(r) << sql << ": " << (r ? "" : r.error().detail);
  }
  // Inserts a row saved `age_s` seconds before the clock's now; answers its id.
  std::int64_t insert(std::int64_t age_s, const std::string& text = "text", bool saved = false,
                      const std::string& file = "") const {
    auto db = raw();
    auto stmt = db.prepare(
        "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
        "post_process_requested) VALUES (?1, ?2, ?3, 't', ?4, 1)");
    EXPECT_TRUE(stmt);
    // Ages count from the fake clock: 86401 seconds gives the timestamp 1772698020 - 86401 =
    // 1772611619.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
    stmt->bind(1, std::string_view(file)).bind(2, now - age_s).bind_bool(3, saved).bind(4, std::string_view(text));
    EXPECT_TRUE(stmt->step());
    // SQLite keeps the last row id per connection, so it must be read from the one that did the
    // insert.
    return db.last_insert_rowid();
  }
  std::vector<std::int64_t> ids() const {
    std::vector<std::int64_t> out;
    auto db = raw();
    auto stmt = db.prepare("SELECT id FROM transcription_history ORDER BY id");
    while (stmt && stmt->step().value_or(false)) out.push_back(stmt->get_int(0));
    return out;
  }
  void check_integrity() const {
    // Some tests never make a database. With create off below, the check cannot make one either.
    if (!std::filesystem::is_regular_file(db_path())) return;
    sqlite::OpenOptions options;
    options.create = false;
    auto db = sqlite::Database::open(db_path(), options);
    if (!db) return;
    auto stmt = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value_or(false));
    EXPECT_EQ(stmt->get_text(0), "ok");
  }
  void touch_recording(const std::string& name) const {
    std::filesystem::create_directories(app_data / "recordings");
    std::ofstream(app_data / "recordings" / name) << "RIFF";
  }
  bool recording_exists(const std::string& name) const {
    return std::filesystem::exists(app_data / "recordings" / name);
  }
};

}  // namespace history_test
