// The built program against a hostile disk: every store and folder it opens at start or
// on a command replaced by a pipe, a link, a folder or a file it may not read. The app
// runs as an ordinary user (root reads every file), must start, answer every command and
// exit on SIGTERM without waiting on a pipe, and must leave each of those things as it was.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sqlite/database.hpp"
#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/hostile_paths.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Hostile;
using test_support::Slot;

const char* const APP_DATA = "home/Library/Application Support/app.mirn.mac";

// What the app keeps, relative to the test folder, and whether the app still starts when
// something else stands there.
struct Spot {
  std::string path;
  Slot slot;
  // A marker the app deletes at exit: taking away the link or pipe found there is fine,
  // so long as nothing behind it changed.
  bool removed_at_exit = false;
  // A store that sets aside a link, pipe or folder in its place (under its dated name) and
  // starts afresh; a file it may not read stays.
  bool set_aside = false;
};

// Every file and folder the app opens at start, or on one of the commands below, that
// the app can do without.
const std::vector<Spot> SPARED = {
    {std::string(APP_DATA) + "/settings_store.json", Slot::File, false, true},
    {std::string(APP_DATA) + "/unsettled.json", Slot::File},
    {std::string(APP_DATA) + "/notes.json", Slot::File, false, true},
    {std::string(APP_DATA) + "/snippets.json", Slot::File, false, true},
    {std::string(APP_DATA) + "/learn.json", Slot::File, false, true},
    {std::string(APP_DATA) + "/install_id", Slot::File},
    {std::string(APP_DATA) + "/telemetry.running", Slot::File, true},
    {std::string(APP_DATA) + "/telemetry.crash", Slot::File},
    {std::string(APP_DATA) + "/history.privacy-v1", Slot::File},
    {std::string(APP_DATA) + "/custom_start.wav", Slot::File},
    {std::string(APP_DATA) + "/queue", Slot::Folder},
    {"home/Library/Logs/app.mirn.mac/mirn.log", Slot::File},
};

// The commands a page sends that open those stores.
const std::vector<std::pair<std::string, json>> COMMANDS = {
    {"get_app_settings", json::object()},
    {"update_custom_words", {{"words", {"มิรน"}}}},
    {"notes_list", json::object()},
    {"notes_create", {{"text", "จดไว้"}}},
    {"snippets_list", json::object()},
    {"snippets_save", {{"snippets", json::array()}}},
    {"learn_list", json::object()},
    {"learn_resolve", {{"suggestion", {"kat", "cat"}}, {"accepted", false}}},
    {"get_retry_queue", json::object()},
    {"get_recovery_status", json::object()},
    {"retry_queue_now", json::object()},
    {"get_history_entries", json::object()},
    {"preview_data_export", {{"include_history", true}}},
    {"change_sound_theme_setting", {{"theme", "custom"}}},
    {"check_custom_sounds", json::object()},
    {"play_test_sound", {{"sound_type", "start"}}},
    {"get_autostart_state", json::object()},
    {"get_dictation_summary", json::object()},
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entry set aside in `folder` as "<stem>.corrupt-<secs><ext>"; empty when there is none.
fs::path set_aside_in(const fs::path& folder, const std::string& stem, const std::string& ext) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem + ".corrupt-") && name.ends_with(ext)) return entry.path();
  }
  return {};
}

// A socket file at `path`, left behind as a program that died would leave it.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
  ::close(fd);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The exit status once the app ended, or -1 when it still runs after `limit` (the
// child is killed when its handle goes).
int exit_status_within(test_support::ChildProcess& app, std::chrono::seconds limit) {
  if (!test_support::wait_until([&] { return !app.running(); }, {}, limit, std::chrono::milliseconds(50))) return -1;
  return app.wait();
}

struct HostileHome {
  test_support::TempDir dir;
  fs::path control = dir.path() / "control.sock";

  HostileHome() {
    fs::create_directories(dir.path() / APP_DATA);
    fs::create_directories(dir.path() / "home/Library/Logs/app.mirn.mac");
    fs::create_directories(dir.path() / "run");
  }

  // Hands everything to the ordinary user the app runs as; a mode-0 file stays unreadable.
  void give_away() const {
    ::chmod(dir.path().c_str(), 0755);
    (void)::lchown(dir.path().c_str(), test_support::UNPRIVILEGED_UID, test_support::UNPRIVILEGED_UID);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      (void)::lchown(entry.path().c_str(), test_support::UNPRIVILEGED_UID, test_support::UNPRIVILEGED_UID);
    }
    ::chmod((dir.path() / "run").c_str(), 0700);
  }

  std::unique_ptr<test_support::ChildProcess> start() const {
    const auto env =
        test_support::sim_app_env({.home = dir.path() / "home", .runtime = dir.path() / "run", .control = control});
    const std::string uid = std::to_string(test_support::UNPRIVILEGED_UID);
    return std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", MIRN_EXE},
        env, dir.path() / "app.err");
  }

  std::string log_text() const { return read_file(dir.path() / "home/Library/Logs/app.mirn.mac/mirn.log"); }

  // Starts the app, has it answer a command once its set-up is done, and stops it.
  void run_once() const {
    auto app = start();
    ASSERT_TRUE(app->wait_for_file(control, std::chrono::seconds(30))) << app->stderr_text();
    {
      test_support::ControlSession session(control);
      EXPECT_TRUE(session.invoke("get_app_settings").contains("resolve"));
    }
    app->signal(SIGTERM);
    EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << app->stderr_text();
  }
};

// One kind at a time in every spared place: the app starts, answers every command, feeds
// no audio from such a path, and exits on SIGTERM; nothing it found there is changed,
// except that a store moves a link, pipe or folder in its place aside whole.
TEST(HostilePaths, StoresAndFoldersTheAppCanDoWithoutAreLeftAloneAndNeverWaitedFor) {
  for (Hostile kind : test_support::ALL_HOSTILE) {
    const char* name = test_support::hostile_name(kind);
    HostileHome h;
    std::vector<fs::path> pipes;
    for (const auto& spot : SPARED) {
      // A folder where a folder belongs is the ordinary case.
      if (kind == Hostile::Folder && spot.slot == Slot::Folder) continue;
      test_support::make_hostile(h.dir.path() / spot.path, kind, spot.slot);
      if (kind == Hostile::Pipe) pipes.push_back(h.dir.path() / spot.path);
    }
    h.give_away();
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << name << ": no start\n" << app->stderr_text();
    {
      test_support::ControlSession session(h.control);
      ASSERT_TRUE(session.connected()) << name;
      for (const auto& [command, args] : COMMANDS) {
        auto answer = session.invoke(command, args);
        EXPECT_TRUE(answer.contains("resolve") || answer.contains("reject"))
            << name << ": " << command << " did not answer: " << answer.dump();
      }
      const fs::path feed = h.dir.path() / std::string(APP_DATA) / "notes.json";
      auto fed = session.ask({{"sim", "audio"}, {"op", "feed"}, {"args", {{"wav", feed.string()}}}});
      EXPECT_TRUE(fed.contains("reject")) << name << ": audio.feed " << fed.dump();
    }
    app->signal(SIGTERM);
    EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << name << "\n" << app->stderr_text();
    for (const auto& spot : SPARED) {
      if (kind == Hostile::Folder && spot.slot == Slot::Folder) continue;
      const fs::path at = h.dir.path() / spot.path;
      if (spot.set_aside && kind != Hostile::Unreadable) {
        const fs::path kept = set_aside_in(at.parent_path(), at.stem().string(), ".json");
        ASSERT_FALSE(kept.empty()) << name << " at " << spot.path << " was not set aside";
        if (kind == Hostile::Link) {
          EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kept))) << name << " at " << spot.path;
          EXPECT_EQ(fs::read_symlink(kept), at.string() + ".target") << name << " at " << spot.path;
          EXPECT_EQ(read_file(at.string() + ".target"), "kept") << name << " behind " << spot.path;
        } else if (kind == Hostile::Pipe) {
          EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept))) << name << " at " << spot.path;
        } else {
          EXPECT_EQ(read_file(kept / "inside"), "kept") << name << " at " << spot.path;
        }
        continue;
      }
      if (spot.removed_at_exit && !fs::exists(fs::symlink_status(at))) {
        if (kind == Hostile::Link) {
          EXPECT_EQ(read_file(at.string() + ".target"), "kept") << name << " behind " << spot.path;
        }
        continue;
      }
      EXPECT_EQ(test_support::hostile_changes(at, kind, spot.slot), "") << name << " at " << spot.path;
    }
  }
}

// The history's own file and folders cannot be done without: a file it may not read, or
// no data folder at all, ends the start at once with the history's error, and what stands
// there is left as it was. A link to a folder is used as the folder it leads to, without
// narrowing what is not ours.
TEST(HostilePaths, TheHistoryRefusesWhatIsNotItsOwnAndEndsTheStartAtOnce) {
  struct Row {
    std::string path;
    Slot slot;
    Hostile kind;
    bool starts;
  };
  const std::string db = std::string(APP_DATA) + "/history.db";
  const std::string recordings = std::string(APP_DATA) + "/recordings";
  const std::vector<Row> rows = {
      {db, Slot::File, Hostile::Unreadable, false},   {recordings, Slot::Folder, Hostile::Link, true},
      {APP_DATA, Slot::Folder, Hostile::Pipe, false}, {APP_DATA, Slot::Folder, Hostile::Unreadable, false},
      {APP_DATA, Slot::Folder, Hostile::Link, true},
  };
  for (const auto& row : rows) {
    const std::string name = row.path + " as " + test_support::hostile_name(row.kind);
    HostileHome h;
    const fs::path at = h.dir.path() / row.path;
    if (row.path == APP_DATA) fs::remove_all(at);
    test_support::make_hostile(at, row.kind, row.slot);
    h.give_away();
    auto app = h.start();
    if (row.starts) {
      ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << name << "\n" << app->stderr_text();
      app->signal(SIGTERM);
      EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << name << "\n" << app->stderr_text();
    } else {
      const int status = exit_status_within(*app, std::chrono::seconds(30));
      EXPECT_NE(status, -1) << name << ": the start stalled";
      EXPECT_NE(status, 0) << name;
      EXPECT_NE((app->stderr_text() + h.log_text()).find("Failed to initialize history manager: "), std::string::npos)
          << name << "\n" << app->stderr_text();
    }
    EXPECT_EQ(test_support::hostile_changes(at, row.kind, row.slot), "") << name;
  }
}

// A history of a few hundred rows, spread over many pages; row i's text starts
// "row <i, five digits> ".
void make_history(const fs::path& path, int rows = 300) {
  auto db = sqlite::Database::open(path, {});
  ASSERT_TRUE(db) << db.error().detail;
  ASSERT_TRUE(db->exec(
      "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, "
      "timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, transcription_text TEXT "
      "NOT NULL, post_processed_text TEXT, post_process_prompt TEXT, post_process_requested BOOLEAN NOT NULL "
      "DEFAULT 0); PRAGMA user_version = 4;"));
  ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) +
                       ") INSERT INTO transcription_history (file_name, timestamp, title, transcription_text) "
                       "SELECT 'mirn-' || i || '.wav', i, 'old', printf('row %05d %.290c', i, 'x') FROM n"));
}

std::string notifications(test_support::ControlSession& session) {
  auto posted = session.ask({{"sim", "notifications"}, {"op", "posted"}});
  return posted.value("resolve", json::array()).dump();
}

// A history that cannot be read (not a database, cut off, zeroed, or no plain file in its
// place) no longer stops every start: it is set aside under a dated name with its
// journal (a link as the link, a folder whole), the user is told once where it lies, and
// the app starts on a new history that keeps what is saved next. A plain file in place of
// the recordings folder is set aside too.
TEST(HostilePaths, AHistoryThatCannotBeReadIsSetAsideAndANewOneStarts) {
  struct Row {
    std::string name;
    std::function<void(const fs::path& app_data)> make;
    std::string set_aside;                                   // the name set aside: "history" or "recordings"
    std::function<std::string(const fs::path& kept)> check;  // what the kept entry must still be
  };
  const std::string garbage = "this is no database, only a user's bytes\n";
  auto holds = [](std::string bytes) {
    return [bytes](const fs::path& kept) { return read_file(kept) == bytes ? "" : "content changed"; };
  };
  const std::vector<Row> rows = {
      {"random bytes", [&](const fs::path& d) { write_bytes(d / "history.db", garbage); }, "history", holds(garbage)},
      {"cut off",
       [](const fs::path& d) {
         make_history(d / "history.db");
         fs::resize_file(d / "history.db", 12'298);
       },
       "history", [](const fs::path& kept) { return fs::file_size(kept) == 12'298 ? "" : "size changed"; }},
      {"zero-filled", [](const fs::path& d) { write_bytes(d / "history.db", std::string(81'920, '\0')); }, "history",
       holds(std::string(81'920, '\0'))},
      {"a folder with a journal",
       [](const fs::path& d) {
         test_support::make_hostile(d / "history.db", Hostile::Folder, Slot::File);
         write_bytes(d / "history.db-journal", "its journal");
       },
       "history",
       [](const fs::path& kept) -> std::string {
         if (read_file(kept / "inside") != "kept") return "folder changed";
         return read_file(kept.string() + "-journal") == "its journal" ? "" : "the journal did not move along";
       }},
      {"a pipe", [](const fs::path& d) { test_support::make_hostile(d / "history.db", Hostile::Pipe, Slot::File); },
       "history", [](const fs::path& kept) { return fs::is_fifo(fs::symlink_status(kept)) ? "" : "no longer a pipe"; }},
      {"a link to a database",
       [](const fs::path& d) {
         make_history(d / "elsewhere.db");
         fs::create_symlink(d / "elsewhere.db", d / "history.db");
       },
       "history",
       [](const fs::path& kept) -> std::string {
         if (!fs::is_symlink(fs::symlink_status(kept))) return "no longer a link";
         auto db = sqlite::Database::open(fs::read_symlink(kept), {});
         if (!db) return "its target no longer opens";
         return db->query_int("SELECT COUNT(*) FROM transcription_history").value_or(0) == 300 ? "" : "target changed";
       }},
      {"a link that leads nowhere", [](const fs::path& d) { fs::create_symlink(d / "gone.db", d / "history.db"); },
       "history",
       [](const fs::path& kept) { return fs::read_symlink(kept).filename() == "gone.db" ? "" : "link changed"; }},
      {"a file named recordings", [&](const fs::path& d) { write_bytes(d / "recordings", garbage); }, "recordings",
       holds(garbage)},
  };
  for (const auto& row : rows) {
    HostileHome h;
    const fs::path app_data = h.dir.path() / APP_DATA;
    row.make(app_data);
    h.give_away();
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << row.name << "\n" << app->stderr_text();
    fs::path kept;
    {
      test_support::ControlSession session(h.control);
      ASSERT_TRUE(session.connected()) << row.name;
      // Answered only once set-up is done.
      auto page = session.invoke("get_history_entries", json::object());
      ASSERT_TRUE(page.contains("resolve")) << row.name << ": " << page.dump();
      EXPECT_EQ(page["resolve"]["entries"].size(), 0u) << row.name;
      EXPECT_TRUE(session.invoke("is_history_storage_available").value("resolve", false)) << row.name;
      kept = set_aside_in(app_data, row.set_aside, row.set_aside == "history" ? ".db" : "");
      ASSERT_FALSE(kept.empty()) << row.name << ": nothing set aside\n" << h.log_text();
      EXPECT_EQ(row.check(kept), "") << row.name;
      if (row.set_aside == "history") {
        const std::string posted = notifications(session);
        EXPECT_NE(posted.find("ไฟล์ประวัติเดิมเปิดไม่ได้ — เก็บไว้ที่ " + kept.string() + " แล้วเริ่มประวัติใหม่ให้"), std::string::npos)
            << row.name << ": " << posted;
      }
    }
    app->signal(SIGTERM);
    EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << row.name << "\n" << app->stderr_text();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(app_data / "history.db"))) << row.name;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(app_data / "recordings"))) << row.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(app_data / "history.db-journal"))) << row.name;
  }
}

// Told once: the next start finds the new history and says nothing more.
TEST(HostilePaths, TheUserIsToldOfASetAsideHistoryOnlyOnce) {
  HostileHome h;
  write_bytes(h.dir.path() / APP_DATA / "history.db", "not a database");
  h.give_away();
  for (int start = 0; start < 2; ++start) {
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << start << "\n" << app->stderr_text();
    {
      test_support::ControlSession session(h.control);
      ASSERT_TRUE(session.invoke("get_history_entries", json::object()).contains("resolve")) << start;
      const std::string posted = notifications(session);
      EXPECT_EQ(posted.find("ไฟล์ประวัติเดิมเปิดไม่ได้") != std::string::npos, start == 0) << start << ": " << posted;
    }
    app->signal(SIGTERM);
    ASSERT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << start << "\n" << app->stderr_text();
  }
}

// Fills the page of the database that holds `needle` with bytes no page can hold, as a
// disk or another program might.
void overwrite_page_holding(const fs::path& db_path, const std::string& needle) {
  std::string bytes = read_file(db_path);
  ASSERT_GT(bytes.size(), 100u);
  const std::size_t page_size = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  const std::size_t at = bytes.find(needle);
  ASSERT_NE(at, std::string::npos) << needle;
  const std::size_t page = at / page_size;
  ASSERT_GT(page, 0u);
  std::fstream out(db_path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(page * page_size));
  out << std::string(page_size, '\xff');
}

// Damage only use meets (a table page overwritten in an established history) fails the
// paging on that run; the next start sets the file aside as it was found, tells the user
// once where it lies, and the history works again.
TEST(HostilePaths, AHistoryFoundDamagedInUseIsSetAsideAtTheNextStart) {
  HostileHome h;
  const fs::path app_data = h.dir.path() / APP_DATA;
  const fs::path db_path = app_data / "history.db";
  make_history(db_path, 600);
  h.give_away();
  ASSERT_NO_FATAL_FAILURE(h.run_once());
  ASSERT_NO_FATAL_FAILURE(overwrite_page_holding(db_path, "row 00400 "));
  {
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << app->stderr_text();
    test_support::ControlSession session(h.control);
    json args = {{"limit", 100}};
    json page;
    std::size_t seen = 0;
    for (;;) {
      page = session.invoke("get_history_entries", args);
      if (!page.contains("resolve")) break;
      const json& entries = page["resolve"]["entries"];
      seen += entries.size();
      if (!page["resolve"]["has_more"].get<bool>() || entries.empty()) break;
      args["cursor"] = entries.back()["id"];
    }
    EXPECT_NE(page.dump().find("malformed"), std::string::npos) << page.dump();
    EXPECT_LT(seen, 600u);
    EXPECT_EQ(notifications(session).find("ไฟล์ประวัติเดิมเปิดไม่ได้"), std::string::npos);
    app->signal(SIGTERM);
    ASSERT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << app->stderr_text();
  }
  const std::string damaged = read_file(db_path);
  auto app = h.start();
  ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << app->stderr_text();
  {
    test_support::ControlSession session(h.control);
    auto page = session.invoke("get_history_entries", {{"limit", 100}});
    ASSERT_TRUE(page.contains("resolve")) << page.dump() << "\n" << h.log_text();
    EXPECT_EQ(page["resolve"]["entries"].size(), 0u);
    EXPECT_TRUE(session.invoke("search_history_entries", {{"query", "row 00001"}}).contains("resolve"));
    const fs::path kept = set_aside_in(app_data, "history", ".db");
    ASSERT_FALSE(kept.empty()) << h.log_text();
    EXPECT_TRUE(read_file(kept) == damaged) << "the kept file is not the one found";
    const std::string posted = notifications(session);
    EXPECT_NE(posted.find("ไฟล์ประวัติเดิมเปิดไม่ได้ — เก็บไว้ที่ " + kept.string() + " แล้วเริ่มประวัติใหม่ให้"), std::string::npos)
        << posted;
  }
  app->signal(SIGTERM);
  EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << app->stderr_text();
}

// A link (also one leading nowhere), folder or pipe at the name of the history's journal
// or log was never SQLite's: it is set aside alone (never followed, opened or deleted),
// and the history beside it starts, reads and takes writes as before.
TEST(HostilePaths, OddEntriesBesideTheHistoryAreSetAsideAndTheHistoryKept) {
  struct Row {
    std::string suffix;
    std::string name;
    std::function<void(const fs::path& at)> make;
    std::function<std::string(const fs::path& kept)> check;
  };
  auto link = [](const fs::path& at) { test_support::make_hostile(at, Hostile::Link, Slot::File); };
  auto link_kept = [](const fs::path& kept) -> std::string {
    if (!fs::is_symlink(fs::symlink_status(kept))) return "no longer a link";
    return read_file(fs::read_symlink(kept)) == "kept" ? "" : "its target changed";
  };
  auto dangling = [](const fs::path& at) { fs::create_symlink(at.string() + ".gone", at); };
  auto dangling_kept = [](const fs::path& kept) -> std::string {
    if (!fs::is_symlink(fs::symlink_status(kept))) return "no longer a link";
    return fs::exists(fs::read_symlink(kept)) ? "something was made where it leads" : "";
  };
  auto folder = [](const fs::path& at) { test_support::make_hostile(at, Hostile::Folder, Slot::File); };
  auto folder_kept = [](const fs::path& kept) { return read_file(kept / "inside") == "kept" ? "" : "folder changed"; };
  const std::vector<Row> rows = {
      {"-journal", "a link", link, link_kept},
      {"-journal", "a link that leads nowhere", dangling, dangling_kept},
      {"-journal", "a folder", folder, folder_kept},
      {"-journal", "a pipe", [](const fs::path& at) { test_support::make_hostile(at, Hostile::Pipe, Slot::File); },
       [](const fs::path& kept) { return fs::is_fifo(fs::symlink_status(kept)) ? "" : "no longer a pipe"; }},
      {"-wal", "a link", link, link_kept},
      {"-wal", "a link that leads nowhere", dangling, dangling_kept},
      {"-wal", "a folder", folder, folder_kept},
  };
  for (const auto& row : rows) {
    const std::string name = row.name + " at history.db" + row.suffix;
    HostileHome h;
    const fs::path app_data = h.dir.path() / APP_DATA;
    make_history(app_data / "history.db");
    row.make(app_data / ("history.db" + row.suffix));
    h.give_away();
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << name << "\n" << app->stderr_text();
    {
      test_support::ControlSession session(h.control);
      auto page = session.invoke("get_history_entries", {{"limit", 100}});
      ASSERT_TRUE(page.contains("resolve")) << name << ": " << page.dump();
      EXPECT_EQ(page["resolve"]["entries"].size(), 100u) << name;
      auto saved = session.invoke("toggle_history_entry_saved", {{"id", 300}});
      EXPECT_TRUE(saved.contains("resolve")) << name << ": " << saved.dump();
      EXPECT_EQ(notifications(session).find("ไฟล์ประวัติเดิมเปิดไม่ได้"), std::string::npos) << name;
    }
    app->signal(SIGTERM);
    EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << name << "\n" << app->stderr_text();
    const fs::path kept = set_aside_in(app_data, "history", ".db" + row.suffix);
    ASSERT_FALSE(kept.empty()) << name << ": nothing set aside\n" << h.log_text();
    EXPECT_EQ(row.check(kept), "") << name;
    EXPECT_TRUE(set_aside_in(app_data, "history", ".db").empty()) << name << ": the history was set aside";
    auto db = sqlite::Database::open(app_data / "history.db", {});
    ASSERT_TRUE(db) << name;
    EXPECT_EQ(db->query_int("SELECT saved FROM transcription_history WHERE id = 300").value_or(-1), 1) << name;
  }
}

// A file that is no database beside a hot journal is set aside before SQLite would play
// the journal into it: the kept bytes are the ones found, and the journal is kept beside
// them.
TEST(HostilePaths, AGarbageHistoryBesideAHotJournalIsKeptAsFound) {
  HostileHome h;
  const fs::path app_data = h.dir.path() / APP_DATA;
  const fs::path db_path = app_data / "history.db";
  make_history(db_path, 600);
  std::string journal;
  {
    // A writer that spills its changes into the file before it commits leaves the journal
    // a crash would leave.
    auto writer = sqlite::Database::open(db_path, {});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(
        writer->exec("PRAGMA cache_size = 2; BEGIN; UPDATE transcription_history SET title = 'new', "
                     "transcription_text = printf('%.300c', 'y');"));
    journal = read_file(db_path.string() + "-journal");
    ASSERT_TRUE(writer->exec("ROLLBACK"));
  }
  ASSERT_GT(journal.size(), 4096u);
  const std::string garbage(fs::file_size(db_path), 'g');
  write_bytes(db_path, garbage);
  write_bytes(db_path.string() + "-journal", journal);
  h.give_away();
  auto app = h.start();
  ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << app->stderr_text();
  {
    test_support::ControlSession session(h.control);
    auto page = session.invoke("get_history_entries", {{"limit", 100}});
    ASSERT_TRUE(page.contains("resolve")) << page.dump();
    EXPECT_EQ(page["resolve"]["entries"].size(), 0u);
    const fs::path kept = set_aside_in(app_data, "history", ".db");
    ASSERT_FALSE(kept.empty()) << h.log_text();
    EXPECT_TRUE(read_file(kept) == garbage) << "the kept file is not the one found";
    EXPECT_TRUE(read_file(kept.string() + "-journal") == journal) << "the journal was not kept";
    EXPECT_NE(notifications(session).find("เก็บไว้ที่ " + kept.string()), std::string::npos);
  }
  app->signal(SIGTERM);
  EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << app->stderr_text();
}

// A folder (or link) at a store's fixed temporary name no longer fails every save of the
// store: it is set aside as it was found, and the save goes through.
TEST(HostilePaths, AFolderAtAStoresTemporaryNameIsSetAsideAndSavesWork) {
  HostileHome h;
  const fs::path app_data = h.dir.path() / APP_DATA;
  const std::vector<std::string> stores = {"notes.json", "snippets.json", "learn.json"};
  for (const auto& store : stores) test_support::make_hostile(app_data / (store + ".tmp"), Hostile::Folder, Slot::File);
  h.give_away();
  auto app = h.start();
  ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << app->stderr_text();
  {
    test_support::ControlSession session(h.control);
    for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
             {"notes_create", {{"text", "จดไว้"}}},
             {"snippets_save", {{"snippets", json::array({{{"trigger", "ที่อยู่"}, {"text", "บ้านเลขที่ 1"}}})}}},
             {"learn_resolve", {{"suggestion", {"kat", "cat"}}, {"accepted", false}}},
         }) {
      auto answer = session.invoke(command, args);
      EXPECT_TRUE(answer.contains("resolve")) << command << ": " << answer.dump();
    }
  }
  app->signal(SIGTERM);
  EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << app->stderr_text();
  EXPECT_NE(read_file(app_data / "notes.json").find("จดไว้"), std::string::npos);
  EXPECT_NE(read_file(app_data / "snippets.json").find("บ้านเลขที่ 1"), std::string::npos);
  EXPECT_NE(read_file(app_data / "learn.json").find("kat"), std::string::npos);
  for (const auto& store : stores) {
    const fs::path kept = set_aside_in(app_data, store, ".tmp");
    ASSERT_FALSE(kept.empty()) << store << ".tmp was not set aside";
    EXPECT_EQ(read_file(kept / "inside"), "kept") << store;
  }
}

// A lock another program holds on the history may pass: the start ends as before, and
// the file stays where it is, untouched.
TEST(HostilePaths, ALockedHistoryEndsTheStartAndIsKept) {
  HostileHome h;
  const fs::path db_path = h.dir.path() / APP_DATA / "history.db";
  make_history(db_path);
  h.give_away();
  auto holder = sqlite::Database::open(db_path, {});
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
  auto app = h.start();
  const int status = exit_status_within(*app, std::chrono::seconds(30));
  EXPECT_NE(status, -1) << "the start stalled";
  EXPECT_NE(status, 0);
  EXPECT_NE((app->stderr_text() + h.log_text()).find("Failed to initialize history manager: "), std::string::npos)
      << app->stderr_text();
  EXPECT_TRUE(set_aside_in(h.dir.path() / APP_DATA, "history", ".db").empty());
  ASSERT_TRUE(holder->exec("COMMIT"));
  EXPECT_EQ(holder->query_int("SELECT COUNT(*) FROM transcription_history").value_or(0), 300);
}

// A link (also one leading nowhere), folder, pipe or socket in place of a store, or a
// store too large to read back, no longer keeps the store empty and refusing every change
// for good: the entry itself is set aside (never what a link leads to) and the store
// starts afresh, so the next change is kept.
TEST(HostilePaths, OddEntriesInPlaceOfAStoreAreSetAsideAndTheStoreStartsAfresh) {
  struct Kind {
    std::string name;
    std::function<void(const fs::path& at)> make;
    std::function<std::string(const fs::path& kept)> check;
  };
  const std::vector<Kind> kinds = {
      {"a link that leads nowhere", [](const fs::path& at) { fs::create_symlink(at.string() + ".gone", at); },
       [](const fs::path& kept) { return fs::is_symlink(fs::symlink_status(kept)) ? "" : "no longer a link"; }},
      {"a link", [](const fs::path& at) { test_support::make_hostile(at, Hostile::Link, Slot::File); },
       [](const fs::path& kept) -> std::string {
         if (!fs::is_symlink(fs::symlink_status(kept))) return "no longer a link";
         return read_file(fs::read_symlink(kept)) == "kept" ? "" : "its target changed";
       }},
      {"a folder", [](const fs::path& at) { test_support::make_hostile(at, Hostile::Folder, Slot::File); },
       [](const fs::path& kept) { return read_file(kept / "inside") == "kept" ? "" : "folder changed"; }},
      {"a pipe", [](const fs::path& at) { test_support::make_hostile(at, Hostile::Pipe, Slot::File); },
       [](const fs::path& kept) { return fs::is_fifo(fs::symlink_status(kept)) ? "" : "no longer a pipe"; }},
      {"a socket", [](const fs::path& at) { make_socket(at); },
       [](const fs::path& kept) { return fs::is_socket(fs::symlink_status(kept)) ? "" : "no longer a socket"; }},
      {"more than 16 MiB",
       [](const fs::path& at) { write_bytes(at, "{\"notes\":[" + std::string(17 * 1024 * 1024, ' ') + "]}"); },
       [](const fs::path& kept) { return fs::file_size(kept) > 16u * 1024 * 1024 ? "" : "content changed"; }},
  };
  for (const auto& kind : kinds) {
    HostileHome h;
    const fs::path app_data = h.dir.path() / APP_DATA;
    for (const char* store : {"settings_store.json", "notes.json", "snippets.json"}) kind.make(app_data / store);
    h.give_away();
    auto app = h.start();
    ASSERT_TRUE(app->wait_for_file(h.control, std::chrono::seconds(30))) << kind.name << "\n" << app->stderr_text();
    {
      test_support::ControlSession session(h.control);
      ASSERT_TRUE(session.connected()) << kind.name;
      auto words = session.invoke("update_custom_words", {{"words", {"มิรน"}}});
      EXPECT_TRUE(words.contains("resolve")) << kind.name << ": " << words.dump();
      auto note = session.invoke("notes_create", {{"text", "จดไว้"}});
      EXPECT_TRUE(note.contains("resolve")) << kind.name << ": " << note.dump();
      auto snippets =
          session.invoke("snippets_save", {{"snippets", json::array({{{"trigger", "ที่อยู่"}, {"text", "บ้านเลขที่ 1"}}})}});
      EXPECT_TRUE(snippets.contains("resolve")) << kind.name << ": " << snippets.dump();
    }
    app->signal(SIGTERM);
    EXPECT_EQ(exit_status_within(*app, std::chrono::seconds(30)), 0) << kind.name << "\n" << app->stderr_text();
    EXPECT_NE(read_file(app_data / "settings_store.json").find("มิรน"), std::string::npos) << kind.name;
    EXPECT_NE(read_file(app_data / "notes.json").find("จดไว้"), std::string::npos) << kind.name;
    EXPECT_NE(read_file(app_data / "snippets.json").find("บ้านเลขที่ 1"), std::string::npos) << kind.name;
    for (const char* stem : {"settings_store", "notes", "snippets"}) {
      const fs::path kept = set_aside_in(app_data, stem, ".json");
      ASSERT_FALSE(kept.empty()) << kind.name << ": " << stem << " was not set aside";
      EXPECT_EQ(kind.check(kept), "") << kind.name << ": " << stem;
    }
  }
}

// Temporaries of writes an earlier run did not finish (killed between writing and moving
// into place) are removed at start: the writer's random-named ones in the data folder and
// a breed's folder, and partial strips. Files that only look alike, a link and files of
// another user stay.
TEST(HostilePaths, TemporariesOfUnfinishedWritesAreRemovedAtStart) {
  HostileHome h;
  const fs::path app_data = h.dir.path() / APP_DATA;
  const fs::path breed = app_data / "pet-extras/orange";
  fs::create_directories(breed);
  const std::vector<fs::path> leftovers = {
      app_data / ".settings_store.json.0123456789abcdef.tmp",
      app_data / ".telemetry.running.fedcba9876543210.tmp",
      breed / "orange-sit~yawn.webp.00112233445566ff.part",
      breed / "..done.0a1b2c3d4e5f6a7b.tmp",
  };
  const std::vector<fs::path> kept = {
      app_data / ".settings_store.json.0123456789ABCDEF.tmp",
      app_data / ".settings_store.json.0123.tmp",
      app_data / "settings_store.json.0123456789abcdef.tmp",
      app_data / ".0123456789abcdef.tmp",
      app_data / "my.notes.tmp",
      breed / "orange-sit~yawn.webp.part",
      breed / "holiday.00112233445566ff.part",
      app_data / "queue.0123456789abcdef.part",
  };
  for (const auto& path : leftovers) write_bytes(path, "half a write");
  for (const auto& path : kept) write_bytes(path, "the user's");
  const fs::path link = app_data / ".notes.json.1111111111111111.tmp";
  write_bytes(h.dir.path() / "elsewhere", "not ours");
  fs::create_symlink(h.dir.path() / "elsewhere", link);
  h.give_away();
  const fs::path foreign = app_data / ".unsettled.json.2222222222222222.tmp";
  write_bytes(foreign, "root's");  // created after the hand-over: another user's file
  ASSERT_NO_FATAL_FAILURE(h.run_once());
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const auto& path : kept) EXPECT_EQ(read_file(path), "the user's") << path;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(read_file(h.dir.path() / "elsewhere"), "not ours");
  EXPECT_EQ(read_file(foreign), "root's");
}

// A link in place of the log folder is never written through: the run goes on without a
// log file and the folder it leads to stays as it was.
TEST(HostilePaths, ALinkInPlaceOfTheLogFolderIsNotFollowed) {
  HostileHome h;
  const fs::path logs = h.dir.path() / "home/Library/Logs/app.mirn.mac";
  fs::remove_all(logs);
  test_support::make_hostile(logs, Hostile::Link, Slot::Folder);
  h.give_away();
  ASSERT_NO_FATAL_FAILURE(h.run_once());
  EXPECT_FALSE(fs::exists(logs.string() + ".target/mirn.log"));
  EXPECT_EQ(test_support::hostile_changes(logs, Hostile::Link, Slot::Folder), "");
}

}  // namespace
