/*
 * Sets up the stores an export reads and the small helpers its tests share. A test builds a
 * Fixture, fills it through notes(), history() or the dictionary field, and hands deps to the
 * export functions. The callbacks in deps look at the fixture when they are called, so a change
 * made between a preview and a save is seen by the save.
 */
#pragma once
// A data folder in a temporary home with real store files and a real history database,
// a dictionary that can be cached or not, a fake clock and the simulated save panel.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_export/export.hpp"
#include "managers/history/history_manager.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_save_dialog.hpp"
#include "sqlite/database.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace export_test {

namespace fs = std::filesystem;

// The export's code of a result, or "" for a value.
template <typename T>
std::string code_of(const data_export::Coded<T>& result) {
  return result ? std::string() : result.error();
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for existence too.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces existing content and reports no failure. The temporary stream closes at the end of the
// statement, so the bytes can be read back on the next line.
inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One note of notes.json as the notes store writes it.
inline std::string note_json(const std::string& id, const std::string& text, double created_ms = 1765869114123.0) {
  // The text goes in unescaped, so it must already be valid inside a JSON string. Both times get
  // the same value, cut to whole milliseconds.
  return R"({"id":")" + id + R"(","text":")" + text + R"(","pinned":false,"created_at":)" +
         std::to_string(static_cast<std::int64_t>(created_ms)) + R"(,"updated_at":)" +
         std::to_string(static_cast<std::int64_t>(created_ms)) + "}";
}

// The defaults let a test give only the leading fields: {{101}} is one row with timestamp 101 and
// the text "row".
struct HistoryRow {
  std::int64_t timestamp = 1765869114;
  bool saved = false;
  std::string text = "row";
  std::optional<std::string> polished;
  bool requested = false;
};

// Later members are built from earlier ones, so their order matters. The callbacks in deps capture
// this, so a copied Fixture would still read the first one's dictionary and data folder.
struct Fixture {
  test_support::TempDir home;
  fs::path data = home.path() / "data";
  std::optional<std::vector<data_export::ArchiveWord>> dictionary = std::vector<data_export::ArchiveWord>{};
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{1'765'869'114}}};
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimSaveDialog dialog{recorder};
  data_export::ExportDeps deps{{[this] { return dictionary; }, [this] { return std::optional<fs::path>(data); }},
                               clock,
                               dialog};

  Fixture() { fs::create_directories(data); }

  void notes(const std::vector<std::string>& items) {
    std::string body;
    for (const auto& item : items) body += (body.empty() ? "" : ",") + item;
    write_file(data / "notes.json", R"({"notes":[)" + body + "]}");
  }

  // Rows in insertion order: the last one is the newest.
  void history(const std::vector<HistoryRow>& rows) {
    // The manager creates the database and its table; opening with create off then fails if it did
    // not. A second call adds rows to those already there.
    auto manager = managers::history::HistoryManager::create(data);
    ASSERT_TRUE(manager);
    sqlite::OpenOptions options;
    options.create = false;
    auto db = sqlite::Database::open(data / "history.db", options);
    ASSERT_TRUE(db);
    auto insert = db->prepare(
        "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
        "post_processed_text, post_process_requested) VALUES ('f.wav', ?1, ?2, 't', ?3, ?4, ?5)");
    ASSERT_TRUE(insert);
    for (const auto& row : rows) {
      insert->bind(1, row.timestamp).bind_bool(2, row.saved).bind(3, row.text).bind_optional(4, row.polished);
      insert->bind_bool(5, row.requested);
      ASSERT_TRUE(insert->step());
      // SQLite takes no new bindings on a stepped statement until it is reset. Old bindings
      // survive the reset, so the loop binds all five each time.
      insert->reset();
    }
  }

  // Sorted because directory order is unspecified. Dot files are listed too, so a leftover
  // temporary shows up.
  std::vector<std::string> files_in(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace export_test
