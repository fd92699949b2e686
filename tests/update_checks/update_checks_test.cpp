// The native side of self-updating: commands, the two loops on the fake clock, the
// notification and the restart marker.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_services.hpp"
#include "platform/sim/sim_system.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"
#include "update_checks/restart_marker.hpp"
#include "update_checks/update_checks.hpp"
#include "update_checks/update_lock.hpp"
#include "update_checks/update_threads.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// Keeps each version it is given, including empty ones, so a test can tell a cleared update from
// no call.
class FakeTray final : public update_checks::UpdateTray {
 public:
  void set_update_ready(std::optional<std::string> version) override {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(version));
  }
  bool busy() const override { return busy_.load(); }

  // Returns a copy made under the lock, so a caller can go through it while other calls add
  // entries.
  std::vector<std::optional<std::string>> ready() const {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  // Set directly by tests and atomic, so a loop thread may read it at the same time.
  std::atomic<bool> busy_{false};

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<std::string>> ready_;
};

// Members are built in the order written and destroyed in reverse. UpdateChecks comes last because
// it is handed the ones above it.
struct Fixture : ::testing::Test {
  settings_test::Env env;
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  std::vector<std::string> notified;  // bodies handed to the notifier
  std::function<void(const std::string&)> notify = [this](const std::string& body) { notified.push_back(body); };
  platform::sim::SimIdleTime idle;
  platform::sim::SimPaths paths{env.home.path(), "/Applications/mirn.app/Contents/MacOS/mirn"};
  test_support::RecordingEmitter emitter;
  FakeTray tray;
  bool locked = false;  // read once, at the lock's first use
  update_checks::UpdateLock lock{[this] { return locked; }};
  std::atomic<bool> downloaded{false};
  // "4.0.0" is the running version that offered versions are compared with.
  update_checks::UpdateChecks checks{
      {env.store, emitter, tray, notify, idle, paths, lock, downloaded, "4.0.0"}};

  void set_checks_enabled(bool enabled) {
    env.store.update_logged([enabled](settings::AppSettings& s) { s.update_checks_enabled = enabled; });
  }
};

// Having checks switched off counts as success, not as an error: the caller gets true and no event
// goes out. A failed emit is passed on as the error.
TEST_F(Fixture, TriggerAsksThePagesOnlyWhenChecksMayRun) {
  ASSERT_TRUE(checks.trigger_update_check());
  EXPECT_EQ(emitter.sent(), (std::vector<std::pair<std::string, std::string>>{{"check-for-updates", "null"}}));

  emitter.set_fail(true);
  EXPECT_EQ(checks.trigger_update_check(), std::unexpected(std::string("no window")));

  set_checks_enabled(false);
  // The emitter is still set to fail, so success here shows that no emit was tried.
  EXPECT_TRUE(checks.trigger_update_check());
  // The recorder counts failed emits too: one that worked and one that did not.
  EXPECT_EQ(emitter.sent().size(), 2u);
}

TEST_F(Fixture, LockedChecksStaySilentAndRefuseTheSetting) {
  // Must come before the first use of the lock, which keeps the answer it reads then.
  locked = true;
  EXPECT_TRUE(checks.is_update_checks_locked());
  EXPECT_TRUE(checks.trigger_update_check());
  checks.periodic_tick();
  checks.set_update_downloaded(true);
  // A finished download and 10,000 idle seconds would normally bring a restart request, so the
  // silence comes from the lock.
  idle.set_seconds(10'000);
  checks.restart_watch_tick();

  EXPECT_EQ(checks.change_update_checks_setting(false),
            std::unexpected(std::string("Update checks are disabled by system configuration (MIRN_DISABLE_UPDATER)")));
  // The refused change must leave the stored value as it was.
  EXPECT_TRUE(env.store.get_settings().update_checks_enabled);
  EXPECT_TRUE(emitter.sent().empty());
}

TEST_F(Fixture, SettingsCommandsStoreAndAnnounce) {
  ASSERT_TRUE(checks.change_update_checks_setting(false));
  ASSERT_TRUE(checks.change_show_whats_new_on_update_setting(false));
  // Surrounding blanks and line breaks are trimmed before storing, and the event carries the
  // trimmed value too.
  ASSERT_TRUE(checks.change_whats_new_last_seen_version_setting("  4.0.1\n"));

  const auto s = env.store.get_settings();
  EXPECT_FALSE(s.update_checks_enabled);
  EXPECT_FALSE(s.show_whats_new_on_update);
  EXPECT_EQ(s.whats_new_last_seen_version, "4.0.1");
  EXPECT_EQ(emitter.sent(), (std::vector<std::pair<std::string, std::string>>{
                                {"settings-changed", R"({"setting":"update_checks_enabled","value":false})"},
                                {"settings-changed", R"({"setting":"show_whats_new_on_update","value":false})"},
                                {"settings-changed", R"({"setting":"whats_new_last_seen_version","value":"4.0.1"})"},
                            }));
}

TEST_F(Fixture, TurningChecksOffKeepsTheReadyUpdateButSilencesTheLoops) {
  checks.set_update_ready("4.1.0", false);
  checks.set_update_downloaded(true);
  ASSERT_TRUE(checks.change_update_checks_setting(false));
  // Past the 600 seconds the watcher requires, so the switched-off setting is what holds the
  // restart back.
  idle.set_seconds(700);
  checks.periodic_tick();
  checks.restart_watch_tick();
  EXPECT_EQ(emitter.names(), Events{"settings-changed"});
  EXPECT_EQ(tray.ready(), (std::vector<std::optional<std::string>>{"4.1.0"}));
  // Still armed: turned back on, the waiting download restarts the app.
  ASSERT_TRUE(checks.change_update_checks_setting(true));
  checks.restart_watch_tick();
  EXPECT_EQ(emitter.names(), (Events{"settings-changed", "settings-changed", "restart-into-update"}));
}

// A version may contain just digits and dots, must not be too long, and must be newer than 4.0.0.
// Anything else reaches the tray as an empty version and is not announced.
TEST_F(Fixture, UpdateReadyValidatesTheVersion) {
  struct Row {
    const char* name;
    std::optional<std::string> version;
    bool first_sighting;
    std::optional<std::string> tray;
    bool notified;
  };
  const Row rows[] = {
      {"new version, first sighting", "4.1.0", true, "4.1.0", true},
      {"seen before", "4.1.0", false, "4.1.0", false},
      {"null", std::nullopt, true, std::nullopt, false},
      {"letter suffix", "4.1.0b", true, std::nullopt, false},
      {"leading v", "v4.1.0", true, std::nullopt, false},
      {"pre-release suffix", "4.1.0-beta", true, std::nullopt, false},
      {"empty", "", true, std::nullopt, false},
      {"33 bytes", "4.1." + std::string(29, '0'), true, std::nullopt, false},
      {"the running version", "4.0.0", true, std::nullopt, false},
      {"older", "3.9.9", true, std::nullopt, false},
      {"two components", "4.1", true, "4.1", true},
      {"one component", "10", true, "10", true},
      {"four components", "4.0.0.1", true, "4.0.0.1", true},
      {"the running version, shorter", "4.0", true, std::nullopt, false},
      {"the running version, padded", "4.0.0.0", true, std::nullopt, false},
      {"leading zeros", "004.000.001", true, "004.000.001", true},
      {"older by number, longer by text", "3.99.99", true, std::nullopt, false},
      {"component past 64 bits", "4.0.99999999999999999999", true, "4.0.99999999999999999999", true},
      {"zero-padded larger major", "09.9", true, "09.9", true},
  };
  for (const auto& row : rows) {
    // All rows share one UpdateChecks, so each is measured against the counts from just before its
    // call.
    const auto posted = notified.size();
    const auto set = tray.ready().size();
    checks.set_update_ready(row.version, row.first_sighting);
    EXPECT_EQ(notified.size(), posted + (row.notified ? 1 : 0)) << row.name;
    // A rejected version still makes exactly one call to the tray; the assertion also guards
    // back().
    ASSERT_EQ(tray.ready().size(), set + 1) << row.name;
    EXPECT_EQ(tray.ready().back(), row.tray) << row.name;
  }
}

// The text depends on two settings: the language, and whether there is an icon to click. With the
// icon hidden it tells the user to open the app instead.
TEST_F(Fixture, UpdateReadyNotificationSpeaksTheAppLanguage) {
  struct Row {
    const char* language;
    bool show_tray_icon;
    const char* body;
  };
  const Row rows[] = {
      {"th", true, "มิรน v4.1.0 พร้อมอัปเดต กดไอคอนมิรนบนแถบเมนูเพื่ออัปเดต"},
      {"TH_th", false, "มิรน v4.1.0 พร้อมอัปเดต เปิดมิรนเพื่ออัปเดต"},
      {"en", true, "mirn v4.1.0 is ready. Click the mirn icon in the menu bar to update"},
      {"en-US", false, "mirn v4.1.0 is ready. Open mirn to update"},
      {"zh-TW", false, "mirn v4.1.0 is ready. Open mirn to update"},
  };
  for (const auto& row : rows) {
    env.store.update_logged([&row](settings::AppSettings& s) {
      s.app_language = row.language;
      s.show_tray_icon = row.show_tray_icon;
    });
    // The same version is announced for each row, so the first-sighting argument decides, not a
    // memory of versions already shown.
    checks.set_update_ready("4.1.0", true);
    ASSERT_FALSE(notified.empty());
    EXPECT_EQ(notified.back(), row.body) << row.language;
  }
}

// The limit includes 600 seconds itself. An infinite idle time would pass a plain comparison, so
// values that are not finite have to be rejected separately.
TEST_F(Fixture, RestartWatcherWaitsForAnIdleUserAndNoDictation) {
  struct Row {
    const char* name;
    bool downloaded;
    double idle_seconds;
    bool busy;
    bool asked;
  };
  const Row rows[] = {
      {"idle 600 s", true, 600.0, false, true},
      {"idle 599 s", true, 599.0, false, false},
      {"nothing downloaded", false, 5'000.0, false, false},
      {"dictation running", true, 5'000.0, true, false},
      {"idle time unknown", true, std::nan(""), false, false},
      {"idle time infinite", true, std::numeric_limits<double>::infinity(), false, false},
  };
  for (const auto& row : rows) {
    test_support::RecordingEmitter sent;
    std::atomic<bool> waiting{false};
    // A new object with its own emitter and download flag for each row, because a request that was
    // sent would use up the download and affect the next row.
    update_checks::UpdateChecks fresh{{env.store, sent, tray, notify, idle, paths, lock, waiting, "4.0.0"}};
    fresh.set_update_downloaded(row.downloaded);
    idle.set_seconds(row.idle_seconds);
    tray.busy_ = row.busy;
    fresh.restart_watch_tick();
    EXPECT_EQ(sent.names(), row.asked ? Events{"restart-into-update"} : Events{}) << row.name;
  }
}

// The threads are declared after the clock and live in the derived part, so they are destroyed
// before the clock and the checks they were given.
struct LoopFixture : Fixture {
  utils::FakeClock clock;
  std::optional<update_checks::UpdateThreads> threads{std::in_place, checks, clock};

  // Moves the clock and lets the loop finish any tick that came due.
  void advance(utils::Clock::Duration d) {
    clock.advance(d);
    // Waits until the loop sleeps on the clock again, which means its tick is finished. Without
    // this the expectations would race with the loop thread.
    ASSERT_TRUE(clock.wait_for_pending(1));
  }
};

TEST_F(LoopFixture, TickerAsksEverySixHoursNeverAtStart) {
  threads->spawn_update_ticker();
  // The loop must be sleeping before time moves, or its first interval would start from the later
  // time.
  ASSERT_TRUE(clock.wait_for_pending(1));
  EXPECT_TRUE(emitter.sent().empty());

  // One second short of the interval; the next second completes the six hours and brings the first
  // event.
  advance(6h - 1s);
  EXPECT_TRUE(emitter.sent().empty());
  advance(1s);
  EXPECT_EQ(emitter.sent(), (std::vector<std::pair<std::string, std::string>>{{"check-for-updates-periodic", "null"}}));

  // A tick with checks switched off sends nothing, but the loop goes on and picks up the setting
  // at a later tick.
  set_checks_enabled(false);
  advance(6h);
  EXPECT_EQ(emitter.sent().size(), 1u);
  set_checks_enabled(true);
  emitter.set_fail(true);  // a failed emit does not stop the loop
  advance(6h);
  emitter.set_fail(false);
  advance(6h);
  // One event from the first interval, one recorded although its emit failed, and one after the
  // emitter recovered.
  EXPECT_EQ(emitter.names(), (Events{"check-for-updates-periodic", "check-for-updates-periodic",
                                     "check-for-updates-periodic"}));
  threads.reset();  // stops and joins
}

// The loop looks once every 60 seconds. Sending the request uses up the download, so later ticks
// stay silent until another download is reported.
TEST_F(LoopFixture, RestartWatcherAsksOncePerDownload) {
  threads->spawn_restart_watcher();
  ASSERT_TRUE(clock.wait_for_pending(1));
  checks.set_update_downloaded(true);

  idle.set_seconds(599);
  advance(60s);
  EXPECT_TRUE(emitter.sent().empty());

  idle.set_seconds(600);
  // The user is idle long enough now, but the request waits for the tick at 120 seconds: 60 + 59 +
  // 1.
  advance(59s);
  EXPECT_TRUE(emitter.sent().empty());
  advance(1s);
  EXPECT_EQ(emitter.names(), Events{"restart-into-update"});

  advance(60s);
  advance(60s);
  EXPECT_EQ(emitter.names(), Events{"restart-into-update"});

  // Reporting a download again arms the watcher for one more request.
  checks.set_update_downloaded(true);
  advance(60s);
  EXPECT_EQ(emitter.names(), (Events{"restart-into-update", "restart-into-update"}));
}

// Blocked places are a copy outside the Applications folder, such as in Downloads, one on a
// mounted volume, and one that macOS runs from a temporary translocated path. An unknown, empty
// path does not block.
TEST_F(Fixture, InstallIsBlockedWhereTheCopyWouldBeWrong) {
  const std::pair<const char*, bool> rows[] = {
      {"/Applications/mirn.app/Contents/MacOS/mirn", false},
      {"/home/u/Downloads/mirn.app/Contents/MacOS/mirn", true},
      {"/Volumes/mirn/mirn.app/Contents/MacOS/mirn", true},
      {"/private/var/folders/x/AppTranslocation/y/mirn.app/Contents/MacOS/mirn", true},
      {"", false},
  };
  for (const auto& [exe, blocked] : rows) {
    paths.set_executable(exe);
    EXPECT_EQ(checks.update_install_blocked(), blocked) << exe;
  }
}

// A file that cannot be opened reads as an empty string, so the comparison with "1" fails instead
// of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Fixture, MarkUpdateRestartWritesTheMarker) {
  ASSERT_TRUE(checks.mark_update_restart());
  EXPECT_EQ(read_file(env.folder / "update-restart"), "1");
  // Marking twice replaces the content; appending would leave "11".
  ASSERT_TRUE(checks.mark_update_restart());
  EXPECT_EQ(read_file(env.folder / "update-restart"), "1");

  // Without a home folder there is nowhere to put the marker: writing reports an error, while the
  // question whether it is recent is just answered with no.
  paths.set_home(std::nullopt);
  EXPECT_EQ(checks.mark_update_restart(), std::unexpected(std::string("no app data dir")));
  EXPECT_FALSE(update_checks::update_restart_recent(paths, std::chrono::system_clock::now()));
}

TEST_F(Fixture, MarkUpdateRestartReportsTheSystemError) {
  test_support::TempDir home;
  // The marker's folder lies below Library, so a plain file of that name makes creating it fail.
  // The temporary stream closes at the end of the statement, before the call.
  std::ofstream(home.path() / "Library") << "a file where a folder belongs";
  paths.set_home(home.path());
  auto marked = checks.mark_update_restart();
  ASSERT_FALSE(marked);
  // The wording comes from the system, so it is enough that there is some.
  EXPECT_FALSE(marked.error().empty());
}

TEST_F(Fixture, MarkerIsRecentForFiveMinutes) {
  ASSERT_TRUE(checks.mark_update_restart());
  const auto marker = env.folder / "update-restart";
  const std::chrono::system_clock::time_point written{std::chrono::seconds{1'700'000'000}};
  // The first entry is the access time and the second the modification time. Setting both gives
  // the marker a known age without waiting.
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, marker.c_str(), times, 0), 0);

  // Exactly 300 seconds still counts and one millisecond more does not. A negative age, a marker
  // dated later than now, is not recent either, as after the clock was set back.
  const std::pair<std::chrono::system_clock::duration, bool> rows[] = {
      {0s, true}, {300s, true}, {300001ms, false}, {-1ms, false}};
  for (const auto& [age, recent] : rows) {
    EXPECT_EQ(update_checks::update_restart_recent(paths, written + age), recent) << age.count();
  }
  // A missing marker is an ordinary case and answers no.
  fs::remove(marker);
  EXPECT_FALSE(update_checks::update_restart_recent(paths, written));
}

}  // namespace
