/*
 * Checks which image, menu and visibility reach the tray icon, how often, and in what order, as
 * activity, warnings, theme and settings change. Bodies passed to TrayApp::run call set_state,
 * sync, recreate or set_update_ready on the runtime, and the results are read from the simulated
 * tray, its call recorder and captured log lines. Call counts matter as much as the final state,
 * since repeated or outdated requests must not cause extra work. Two tests send requests from
 * other threads, whose results are applied later on the main loop.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "tray_fixture.hpp"

namespace {

using tray_test::TrayApp;

// Compares the file name alone, so the folder the resources are found in does not matter.
std::string icon_name(const TrayApp& t) { return t.sim.tray.state().icon.filename().string(); }

// Number of recorded calls to one operation, counted over the whole life of the app.
std::size_t count_calls(const TrayApp& t, const std::string& op) { return t.sim.recorder.details(op).size(); }

// The icon follows the activity; while idle a warning wins over the pet's flag.
TEST(TrayIcon, ShowsTheActivityAndWhileIdleTheWarningOrFlag) {
  struct Case {
    const char* name;
    std::uint8_t activity;
    // As the rows use it, 0 is not known yet, 1 is granted and 2 is missing; 2 alone raises the
    // warning.
    std::uint8_t ax_trust;
    bool secure_input;
    bool flag;
    bool main_window;  // light theme: the dark files
    const char* icon;
  };
  const Case cases[] = {
      {"idle", 0, 1, false, false, false, "tray_idle.png"},
      {"recording", 1, 1, false, false, false, "tray_recording.png"},
      {"transcribing", 2, 1, false, false, false, "tray_transcribing.png"},
      {"idle without accessibility", 0, 2, false, false, false, "tray_idle_warning.png"},
      {"accessibility not known yet", 0, 0, false, false, false, "tray_idle.png"},
      {"idle with secure input", 0, 1, true, false, true, "tray_idle_warning_dark.png"},
      {"idle with the pet's flag", 0, 1, false, true, true, "tray_flag_dark.png"},
      {"warning wins over the flag", 0, 2, false, true, false, "tray_idle_warning.png"},
      {"recording hides the warning", 1, 2, true, true, true, "tray_recording_dark.png"},
      {"transcribing hides the flag", 2, 1, false, true, false, "tray_transcribing.png"},
  };
  for (const auto& c : cases) {
    TrayApp t;
    t.neighbours.ax_trust = c.ax_trust;
    t.neighbours.secure_input = c.secure_input;
    t.link.FLAG_UP = c.flag;
    // Rows without a main window expect the plain file names; with one, the light theme selects
    // the _dark files.
    if (c.main_window) {
      ASSERT_TRUE(t.sim.windows.create({.label = "main"}));
    }
    t.run([&](tray::TrayRuntime& rt) { tray::set_state(rt, c.activity); });
    EXPECT_EQ(icon_name(t), c.icon) << c.name;
    // On macOS the system colours a template image itself, so each variant has to keep this mark.
    EXPECT_TRUE(t.sim.tray.state().template_image) << c.name;
  }
}

// Recording covers the warning but must not clear it: going back to idle brings it up again
// although the accessibility state never changed.
TEST(TrayIcon, RecordingWithAccessibilityMissingThenIdleShowsTheWarning) {
  TrayApp t;
  t.neighbours.ax_trust = 2;
  std::vector<std::string> icons;
  t.run([&](tray::TrayRuntime& rt) {
    tray::set_state(rt, 1);
    icons.push_back(icon_name(t));
    tray::set_state(rt, 0);
    icons.push_back(icon_name(t));
  });
  EXPECT_EQ(icons, (std::vector<std::string>{"tray_recording.png", "tray_idle_warning.png"}));
}

// File names and themes are opposites: a light theme uses the _dark image and a dark theme the
// plain one. The first image already follows the theme before any sync.
TEST(TrayIcon, FollowsTheMainWindowsTheme) {
  TrayApp t;
  ASSERT_TRUE(t.sim.windows.create({.label = "main"}));
  std::vector<std::string> icons;
  t.run([&](tray::TrayRuntime& rt) {
    icons.push_back(icon_name(t));  // as built: light theme
    t.sim.windows.set_system_appearance(platform::Appearance::Dark);
    tray::sync(rt);
    icons.push_back(icon_name(t));
    t.sim.windows.set_system_appearance(platform::Appearance::Light);
    tray::sync(rt);
    icons.push_back(icon_name(t));
  });
  EXPECT_EQ(icons, (std::vector<std::string>{"tray_idle_dark.png", "tray_idle.png", "tray_idle_dark.png"}));
}

// Requests from other threads before the main loop runs collapse into one apply that
// shows the last model.
TEST(TraySync, TenRequestsBeforeTheMainLoopRunsGiveOneApplyOfTheLast) {
  TrayApp t;
  std::size_t menus_before = 0;
  std::vector<std::string> menu;
  t.run([&](tray::TrayRuntime& rt) {
    menus_before = count_calls(t, "tray.set_menu");
    // The body occupies the main loop, so requests from another thread can be made but not applied
    // until it returns.
    TrayApp::off_main([&] {
      for (int i = 0; i < 10; ++i) {
        if (i == 9) t.settings.store.update_logged([](settings::AppSettings& s) { s.app_language = "th"; });
        tray::sync(rt);
      }
    });
    // Queued behind the pending apply, so it reads the menu after that apply has run.
    t.sim.loop.queue([&] { menu = tray_test::menu_lines(t.sim.tray.state().menu); });
  });
  // The icon is created without a menu, so the single call counted below belongs to the ten
  // requests.
  EXPECT_EQ(menus_before, 0U);
  EXPECT_EQ(count_calls(t, "tray.set_menu"), 1U);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back(), "quit|ออกจากมิรน|Cmd+Q");
}

// Holds request 1 inside its model, lets request 2 finish its own, and then releases the first.
// Its older result must be thrown away even though it arrives last.
TEST(TraySync, ALateModelOfAnOlderRequestIsDropped) {
  TrayApp t;
  logging::CaptureSink logs;
  std::mutex mutex;
  std::condition_variable cv;
  bool first_inside = false;
  bool release = false;
  // Atomic because the hook runs on more than one thread.
  std::atomic<int> models{0};
  // The first request's model is slow (the account state takes long to read).
  t.neighbours.model_hook = [&] {
    // fetch_add returns 0 to the first caller alone, so later models pass straight through and
    // cannot block on the condition.
    if (models.fetch_add(1) != 0) return;
    std::unique_lock lock(mutex);
    first_inside = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  t.run([&](tray::TrayRuntime& rt) {
    std::thread slow([&] { tray::sync(rt); });
    {
      std::unique_lock lock(mutex);
      // Without this wait the second request could start first and take number 1, which would turn
      // the scenario round.
      cv.wait(lock, [&] { return first_inside; });
    }
    TrayApp::off_main([&] { tray::sync(rt); });
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
    // The thread uses locals by reference, and destroying a std::thread that is still joinable
    // ends the program.
    slow.join();
  });
  EXPECT_EQ(logs.count("tray sync: request 1 superseded by 2"), 1U);
  EXPECT_EQ(count_calls(t, "tray.set_menu"), 1U);
}

// The second sync produces the same model as the first, so it is compared, logged and left at
// that.
TEST(TrayApply, ARequestThatChangesNothingTouchesNeitherImageNorMenu) {
  TrayApp t;
  logging::CaptureSink logs;
  t.run([&](tray::TrayRuntime& rt) {
    tray::sync(rt);
    tray::sync(rt);
  });
  EXPECT_EQ(count_calls(t, "tray.set_menu"), 1U);
  EXPECT_EQ(count_calls(t, "tray.set_icon"), 1U);
  EXPECT_EQ(logs.count("tray apply: nothing changed"), 1U);
}

// A part the icon refused stays different and is set again by the next apply.
TEST(TrayApply, RetriesWhatTheIconRefused) {
  TrayApp t;
  logging::CaptureSink logs;
  std::vector<std::string> menu_after_failure;
  t.run([&](tray::TrayRuntime& rt) {
    // The operation fails until the failure is cleared; the second string is the message expected
    // in the log.
    t.sim.recorder.fail("tray.set_menu", {"io", "menu refused"});
    tray::sync(rt);
    menu_after_failure = tray_test::menu_lines(t.sim.tray.state().menu);
    t.sim.recorder.clear_failure("tray.set_menu");
    // The model is the same as in the refused attempt, so skipping it as unchanged would leave the
    // tray without a menu for good.
    tray::sync(rt);
  });
  EXPECT_TRUE(menu_after_failure.empty());
  EXPECT_EQ(logs.count("Failed to set tray menu: menu refused"), 1U);
  EXPECT_FALSE(tray_test::menu_lines(t.sim.tray.state().menu).empty());
}

TEST(TrayApply, AMissingIconFileKeepsThePreviousImage) {
  TrayApp t;
  logging::CaptureSink logs;
  // An app folder that holds the idle image but not the recording one. The executable path below
  // points into it, and must be set before run so that the images are looked up there.
  auto resources = t.settings.home.path() / "app" / "resources";
  std::filesystem::create_directories(resources);
  std::filesystem::copy_file(std::filesystem::path(MIRN_SOURCE_DIR) / "resources/tray_idle.png", resources / "tray_idle.png");
  t.sim.paths.set_executable(t.settings.home.path() / "app" / "mirn");
  t.run([&](tray::TrayRuntime& rt) { tray::set_state(rt, 1); });
  EXPECT_EQ(icon_name(t), "tray_idle.png");
  // Matches just the start of the message, because the path after the quote differs from run to
  // run.
  EXPECT_EQ(logs.count("Failed to load tray icon '"), 1U);
  EXPECT_EQ(logs.count("Tray icon 'resources/tray_recording.png' is not loaded"), 1U);
  EXPECT_FALSE(tray_test::menu_lines(t.sim.tray.state().menu).empty()) << "the menu still follows";
}

// Four state changes give two messages: one when recording starts and one when it is over. The
// repeated 1 sends nothing.
TEST(TrayState, TellsThePetWhenADictationStartsAndEnds) {
  TrayApp t;
  std::uint64_t quiet_until = 0;
  bool busy_while_recording = false;
  t.run([&](tray::TrayRuntime& rt) {
    // The clock then stands still through all the changes, so the expected 12,500 is these 10,000
    // ms plus a quiet time of 2,500 ms.
    t.settings.clock.advance(std::chrono::milliseconds(10'000));
    tray::set_state(rt, 1);
    tray::set_state(rt, 1);
    busy_while_recording = tray::busy(rt);
    tray::set_state(rt, 2);
    tray::set_state(rt, 0);
    quiet_until = t.link.QUIET_UNTIL_MS.load();
  });
  ASSERT_EQ(t.neighbours.pet.size(), 2U);
  // The input is optional and can hold several kinds, so both are checked before the on flag is
  // read.
  auto recording = [&](std::size_t i) {
    const auto& m = t.neighbours.pet[i];
    EXPECT_EQ(m.kind, roam::RoamMsg::Kind::Input);
    const auto* input = m.input ? std::get_if<roam::brain::input::Recording>(&*m.input) : nullptr;
    return input != nullptr && input->on;
  };
  EXPECT_TRUE(recording(0));
  EXPECT_FALSE(recording(1));
  EXPECT_TRUE(busy_while_recording);
  EXPECT_EQ(quiet_until, 12'500U);
}

TEST(TrayVisibility, FollowsTheSettingAndARelaunchShowsTheIconAgain) {
  struct Case {
    bool show_tray_icon;
    std::vector<std::string> visibility_calls;
  };
  // With the setting on, recreate hides the icon and shows it again, in that order. With it off,
  // no visibility call is made.
  const Case cases[] = {{true, {"false", "true"}}, {false, {}}};
  for (const auto& c : cases) {
    TrayApp t;
    t.settings.store.update_logged([&](settings::AppSettings& s) { s.show_tray_icon = c.show_tray_icon; });
    t.run([&](tray::TrayRuntime& rt) { tray::recreate(rt); });
    EXPECT_EQ(t.sim.recorder.details("tray.set_visible"), c.visibility_calls) << c.show_tray_icon;
  }
}

TEST(TrayUpdate, AReadyUpdateChangesTheUpdateItemAndStaysAnnounced) {
  TrayApp t;
  t.settings.store.update_logged([](settings::AppSettings& s) { s.app_language = "en"; });
  std::vector<std::string> items;
  t.run([&](tray::TrayRuntime& rt) {
    tray::set_update_ready(rt, "4.1.0");
    // An empty version does not withdraw an announced one; both the item and update_ready keep
    // 4.1.0.
    tray::set_update_ready(rt, std::nullopt);
    for (const auto& line : tray_test::menu_lines(t.sim.tray.state().menu)) {
      if (line.starts_with("check_updates")) items.push_back(line);
    }
    EXPECT_EQ(tray::update_ready(rt), "4.1.0");
  });
  EXPECT_EQ(items, (std::vector<std::string>{"check_updates|Update to v4.1.0 and restart…"}));
}

}  // namespace
