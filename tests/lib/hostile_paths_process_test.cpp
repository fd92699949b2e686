// The built program against a hostile disk: every store and folder it opens at start or
// on a command replaced by a pipe, a link, a folder or a file it may not read. The app
// runs as an ordinary user (root reads every file), must start, answer every command and
// exit on SIGTERM without waiting on a pipe, and must leave each of those things as it was.
#include <sys/stat.h>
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
};

// Every file and folder the app opens at start, or on one of the commands below, that
// the app can do without.
const std::vector<Spot> SPARED = {
    {std::string(APP_DATA) + "/settings_store.json", Slot::File},
    {std::string(APP_DATA) + "/unsettled.json", Slot::File},
    {std::string(APP_DATA) + "/notes.json", Slot::File},
    {std::string(APP_DATA) + "/snippets.json", Slot::File},
    {std::string(APP_DATA) + "/learn.json", Slot::File},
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
};

// One kind at a time in every spared place: the app starts, answers every command, feeds
// no audio from such a path, and exits on SIGTERM; nothing it found there is changed.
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

// The history's own file and folders cannot be done without: the start ends at once with
// the history's error, and what stands there is left as it was. A link to a folder is
// used as the folder it leads to, without narrowing what is not ours.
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
      {db, Slot::File, Hostile::Pipe, false},
      {db, Slot::File, Hostile::Link, false},
      {db, Slot::File, Hostile::Folder, false},
      {db, Slot::File, Hostile::Unreadable, false},
      {recordings, Slot::Folder, Hostile::Pipe, false},
      {recordings, Slot::Folder, Hostile::Unreadable, false},
      {recordings, Slot::Folder, Hostile::Link, true},
      {APP_DATA, Slot::Folder, Hostile::Pipe, false},
      {APP_DATA, Slot::Folder, Hostile::Unreadable, false},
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

}  // namespace
