/*
 * Runs the app's whole start-up on a simulated platform and checks what it leaves behind: windows,
 * tray, overlay panel, log lines, process-wide log settings and the exit code. A Harness holds a
 * temporary home, the simulator and the scripted services. A test adjusts those first, then calls
 * run(), which enters lib::run_app and returns its exit code. Code handed to run() executes on the
 * loop while the app is live; the other checks read the simulator's state and its recorder
 * afterwards. The last test goes without the harness and builds a bare framework::App.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "actions/dictation_state.hpp"
#include "framework/app.hpp"
#include "lib/commands.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/main_window.hpp"
#include "lib/run.hpp"
#include "lib/startup_services.hpp"
#include "logging/facility.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::sim::SimPlatform;

// The settings, the launch facts and the capsule's place scripted; every other part is
// the app's own.
class ScriptedServices final : public lib::StartupSettingsSource,
                               public lib::LaunchFacts,
                               public lib::OverlayPlacement {
 public:
  // settings() hands out a copy, so a change made here counts only for calls that come after it.
  // Tests set it before Harness::run().
  lib::StartupSettings values;
  bool autostart = false;
  bool restart_recent = false;
  // Reset it to give the capsule no place at all. The default is the point the capsule test
  // expects back as the window's position.
  std::optional<platform::Point> position = platform::Point{10, 20};

  lib::StartupSettings settings(framework::App&) override { return values; }
  bool autostart_on(framework::App&) override { return autostart; }
  bool update_restart_recent(framework::App&) override { return restart_recent; }
  // Forwards to the app's own launch facts: whether an update restart is recent is scripted, but
  // removing its marker is not.
  void delete_update_restart_marker(framework::App& app) override { base_->launch->delete_update_restart_marker(app); }
  std::optional<platform::Point> overlay_position(framework::App&, platform::Size) override { return position; }

  // The app's services with the scripted parts in place.
  std::shared_ptr<lib::StartupServices> with_scripted(std::shared_ptr<ScriptedServices> self) {
    // Works on a copy of the bundle. If the three slots were replaced in *base_ itself,
    // base_->launch would be this object, delete_update_restart_marker would call itself without
    // end, and the object would own itself through base_.
    auto services = std::make_shared<lib::StartupServices>(*base_);
    services->settings = self;
    services->launch = self;
    services->overlay = self;
    return services;
  }

 private:
  std::shared_ptr<lib::StartupServices> base_ = lib::default_startup_services();
};

// One start-up and all it needs. The order of the members matters: the simulator is built from the
// home's path and the dispatcher from update_downloaded, so each must come after what it uses.
// Destruction runs in reverse, so the temporary home outlives the simulator.
struct Harness {
  test_support::TempDir home;
  SimPlatform sim{home.path(), std::filesystem::path(MIRN_SOURCE_DIR) / "mirn"};
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  std::atomic<bool> update_downloaded{false};
  std::shared_ptr<bridge::Dispatcher> dispatcher = lib::make_dispatcher(update_downloaded);
  // Null until the last callback in the AppRun below fills it in. Use it only from code running on
  // the loop; nothing here keeps the app alive once run() has returned.
  framework::App* app = nullptr;

  // Runs start-up; `inside` runs on the loop right after the set-up step, then the app exits.
  int run(std::function<void(framework::App&)> inside = nullptr) {
    // Queued before run_app is entered, so the task waits in the simulated loop until the app runs
    // it. By then `app` must be set, because the task dereferences it.
    sim.loop.queue([this, inside] {
      if (inside) inside(*app);
      // Queued behind whatever `inside` posted.
      sim.loop.queue([this] { app->exit(0); });
    });
    // The fields are given by position and must keep the order of AppRun's members. The last one
    // is the hook that passes the app's address to the harness.
    lib::AppRun run{{"mirn"},
                    sim.facilities(),
                    services->with_scripted(services),
                    framework::Context{},
                    {},
                    dispatcher,
                    false,
                    [this](framework::App& a) { app = &a; }};
    return lib::run_app(std::move(run));
  }

  // False both for a hidden window and for one that does not exist. A test that has to tell the
  // two apart also asks windows.exists().
  bool main_visible() const {
    auto state = sim.windows.state("main");
    return state && state->visible;
  }
};

// Whether the main window shows at start and whether the Dock icon is off before the loop.
TEST(Startup, QuietStartRulesHideOrShowTheMainWindow) {
  // A usable tray comes first: with the tray off or no tray host the window shows even though
  // start_hidden is set. Given a tray, the rows hide the window for start_hidden, for a restart
  // into an update, and for a login launch with the microphone authorised; the same login launch
  // with it denied shows the window.
  struct Row {
    const char* name;
    bool show_tray, start_hidden, onboarding, login_launch, autostart, restart_recent, host;
    platform::MicStatus mic;
    // The two can both be true. In "by hand, autostart on" the process starts without a Dock icon,
    // then the window is shown and the policy goes back to Regular.
    bool expect_visible, expect_dockless_start;
  } rows[] = {
      {"tray off always shows", false, true, true, true, true, true, true, platform::MicStatus::Authorised, true,
       false},
      {"tray and start_hidden", true, true, false, false, false, false, true, platform::MicStatus::Authorised, false,
       true},
      {"login launch, mic denied", true, false, true, true, true, false, true, platform::MicStatus::Denied, true,
       false},
      {"by hand, autostart on", true, false, true, false, true, false, true, platform::MicStatus::Authorised, true,
       true},
      {"login launch, all granted", true, false, true, true, true, false, true, platform::MicStatus::Authorised, false,
       true},
      {"restart into update", true, false, false, false, false, true, true, platform::MicStatus::Authorised, false,
       true},
      {"no tray host", true, true, false, false, false, false, false, platform::MicStatus::Authorised, true, false},
      {"nothing quiet", true, false, false, false, false, false, true, platform::MicStatus::Authorised, true, false},
  };
  for (const auto& row : rows) {
    // A new harness for each row brings a new home and simulator, so no window, policy or tray
    // state carries over from the row before.
    Harness h;
    h.services->values.show_tray_icon = row.show_tray;
    h.services->values.start_hidden = row.start_hidden;
    h.services->values.onboarding_completed = row.onboarding;
    h.services->autostart = row.autostart;
    h.services->restart_recent = row.restart_recent;
    h.sim.login_items.set_launched_at_login(row.login_launch);
    h.sim.permissions.set_microphone(row.mic);
    h.sim.tray.set_host_present(row.host);
    // Has to exist before run(), because the lines it is asked about are logged during start-up.
    logging::CaptureSink logs;
    ASSERT_EQ(h.run(), 0) << row.name;
    EXPECT_EQ(h.main_visible(), row.expect_visible) << row.name;
    EXPECT_EQ(logs.contains("Starting hidden with tray available: launching as Accessory (no Dock icon)"),
              row.expect_dockless_start)
        << row.name;
    EXPECT_TRUE(logs.contains(row.login_launch ? "launched_at_login=true" : "launched_at_login=false")) << row.name;
    // A shown window always brings the regular policy (the Dock icon) back.
    if (row.expect_visible) {
      EXPECT_EQ(h.sim.loop.activation_policy(), platform::ActivationPolicy::Regular) << row.name;
    }
  }
}

TEST(Startup, MainWindowHasItsPageSizeAndTitle) {
  Harness h;
  ASSERT_EQ(h.run(), 0);
  auto state = h.sim.windows.state("main");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->spec.path, "/");
  EXPECT_EQ(state->spec.title, "mirn");
  // Size and minimum size are equal, so the window opens at the smallest size it may have.
  EXPECT_EQ(state->spec.size, (platform::Size{680, 570}));
  EXPECT_EQ(state->spec.min_size, (platform::Size{680, 570}));
}

TEST(Startup, SettingsDriveTheThemeLogLevelsAndOverlayFlag) {
  Harness h;
  h.services->values.theme = settings::Theme::Dark;
  h.services->values.log_level = settings::LogLevel::Error;
  h.services->values.debug_mode = true;
  h.services->values.overlay_style = settings::OverlayStyle::None;
  // Starts as the opposite of the expected value, so the check fails if the lambda never ran.
  bool overlay_enabled = true;
  // The flag belongs to the app's dictation state, so it is read on the loop while the app still
  // exists.
  ASSERT_EQ(h.run([&](framework::App& app) { overlay_enabled = lib::dictation_state(app).OVERLAY_ENABLED.load(); }), 0);
  EXPECT_EQ(h.sim.windows.state("main")->theme, platform::ThemeOverride::Dark);
  // The stored level grows with detail: error is 1, and the 4 put back below is the initial debug
  // level.
  EXPECT_EQ(logging::FILE_LOG_LEVEL.load(), 1);
  EXPECT_TRUE(logging::WEBVIEW_LOG_STREAMING.load());
  EXPECT_FALSE(overlay_enabled);
  // Both values are shared by the whole test process. Left changed, they would alter what later
  // tests log.
  logging::FILE_LOG_LEVEL = 4;
  logging::WEBVIEW_LOG_STREAMING = false;
}

TEST(Startup, FailingMainWindowCreationExits101WithItsMessage) {
  Harness h;
  // Makes the simulator's window creation fail with this kind and message. Only the message is
  // expected in the log line, and run() returns 101 although the queued task asks for exit code 0.
  h.sim.recorder.fail("windows.create", {"io", "no display for you"});
  logging::CaptureSink logs;
  EXPECT_EQ(h.run(), 101);
  EXPECT_TRUE(logs.contains("Failed to setup app: no display for you"));
}

TEST(Startup, MissingTrayIconFileIsFatal) {
  Harness h;
  // Moves the executable's path into the temporary home, where there are no icon files. The
  // unreadable icon ends start-up; the app does not go on without a tray.
  h.sim.paths.set_executable(h.home.path() / "mirn");
  logging::CaptureSink logs;
  EXPECT_EQ(h.run(), 101);
  EXPECT_TRUE(logs.contains("Failed to setup app: cannot read icon"));
}

TEST(Startup, TrayIconFollowsTheMainWindowAppearance) {
  // The names run opposite to the appearance: a light window takes tray_idle_dark.png and a dark
  // one tray_idle.png.
  for (auto [appearance, file] : {std::pair{platform::Appearance::Light, "tray_idle_dark.png"},
                                  std::pair{platform::Appearance::Dark, "tray_idle.png"}}) {
    Harness h;
    h.sim.windows.set_system_appearance(appearance);
    ASSERT_EQ(h.run(), 0);
    auto tray = h.sim.tray.state();
    EXPECT_EQ(tray.icon.filename(), file);
    EXPECT_TRUE(tray.template_image);
    EXPECT_EQ(tray.tooltip, "mirn v4.0.0");
  }
}

TEST(Startup, CapsulePanelIsCreatedWithoutActivatingTheApp) {
  Harness h;
  ASSERT_EQ(h.run(), 0);
  auto window = h.sim.windows.state("recording_overlay");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->spec.path, "src/overlay/index.html");
  EXPECT_EQ(window->spec.size, (platform::Size{333, 65}));
  // The scripted default position, passed through unchanged.
  EXPECT_EQ(window->spec.position, (platform::Point{10, 20}));
  EXPECT_FALSE(window->spec.focusable);
  EXPECT_TRUE(window->spec.transparent);
  auto panel = h.sim.panels.state("recording_overlay");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->level, 25);
  EXPECT_FALSE(panel->has_shadow);
  EXPECT_EQ(panel->style_mask, 128u);
  EXPECT_EQ(panel->collection_behaviour, 257u);
  EXPECT_EQ(panel->corner_radius, 0);
  EXPECT_TRUE(panel->clear_background);
  // The main window shows first (regular); the policy is switched to prohibited around
  // the creation and restored afterwards.
  auto policies = h.sim.recorder.details("loop.set_activation_policy");
  // The recorder keeps one entry per call in call order, so comparing the whole list also proves
  // that no further switch took place.
  EXPECT_EQ(policies, (std::vector<std::string>{"0", "2", "0"}));
}

TEST(Startup, NoPositionMeansNoCapsuleAndAFailedWindowIsLogged) {
  Harness quiet;
  // Without a position the overlay window is not created at all, which differs from being created
  // and hidden.
  quiet.services->position.reset();
  ASSERT_EQ(quiet.run(), 0);
  EXPECT_FALSE(quiet.sim.windows.exists("recording_overlay"));

  Harness failing;
  // A failing panel costs only the capsule: the run still returns 0 and the main window shows,
  // while a failing main window ends start-up with 101.
  failing.sim.recorder.fail("panels.make_panel", {"io", "no panel"});
  logging::CaptureSink logs;
  ASSERT_EQ(failing.run(), 0);
  EXPECT_TRUE(logs.contains("Failed to create recording overlay panel: no panel"));
  EXPECT_TRUE(failing.main_visible());
}

// Once set-up returns, a page reaches every command group the app is built with.
TEST(Startup, EveryCommandGroupAnswersThePage) {
  Harness h;
  const std::string logs = (h.home.path() / "Library/Logs/app.mirn.mac").string();
  struct Row {
    const char* group;
    const char* command;
    const char* args;
    std::string answer;
  } rows[] = {
      {"app", "get_log_dir_path", "{}", "resolve \"" + logs + "\""},
      {"update", "is_update_checks_locked", "{}", "resolve true"},
      {"settings", "change_polish_off_setting", R"({"enabled":true})", "resolve null"},
      {"dictation", "get_last_transcript", "{}", "resolve null"},
      {"audio", "is_recording", "{}", "resolve false"},
      {"audio", "get_microphone_mode", "{}", "resolve false"},
  };
  // Keyed by command, since the group "audio" occurs twice. A command that never answered reads as
  // an empty string below and fails the comparison. The callbacks write here by reference, so the
  // map has to outlive the run.
  std::map<std::string, std::string> answers;
  bool polish_off = false;
  ASSERT_EQ(h.run([&](framework::App& app) {
    for (const auto& row : rows) {
      h.sim.windows.invoke_as("main", row.command, row.args,
                              [&answers, command = row.command](bool ok, const std::string& v) {
                                answers[command] = (ok ? "resolve " : "reject ") + v;
                              });
    }
    // Queued behind the commands' own tasks, and still ahead of the exit that run() queues after
    // this lambda. It shows that the settings command changed the app's live state and did not
    // merely answer.
    h.sim.loop.queue([&] { polish_off = lib::dictation_state(app).POLISH_OFF.load(); });
  }),
            0);
  for (const auto& row : rows) EXPECT_EQ(answers[row.command], row.answer) << row.group;
  EXPECT_TRUE(polish_off);
}

TEST(WindowEvents, CloseHidesAndDropsTheDockIconOnlyWithTheTray) {
  for (bool tray : {true, false}) {
    Harness h;
    h.services->values.show_tray_icon = tray;
    ASSERT_EQ(h.run([&](framework::App&) { h.sim.windows.request_close("main"); }), 0);
    // Not visible but still existing: closing hides the window and does not destroy it.
    EXPECT_FALSE(h.main_visible());
    EXPECT_TRUE(h.sim.windows.exists("main"));
    EXPECT_EQ(h.sim.loop.activation_policy(),
              tray ? platform::ActivationPolicy::Accessory : platform::ActivationPolicy::Regular);
  }
}

TEST(WindowEvents, AppearanceChangeIsLoggedAndRefreshesTheTray) {
  Harness h;
  logging::CaptureSink logs;
  ASSERT_EQ(h.run([&](framework::App&) { h.sim.windows.set_system_appearance(platform::Appearance::Dark); }), 0);
  EXPECT_TRUE(logs.contains("Theme changed to: Dark"));
  // Each window following the system reports the change; the icon switches to the files
  // for a dark theme once, and the menu, which did not change, is not rebuilt.
  const auto icons = h.sim.recorder.details("tray.set_icon");
  // One icon from start-up and one from the change. The check is fatal because the entries are
  // indexed below.
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_TRUE(icons[0].ends_with("/tray_idle_dark.png")) << icons[0];
  EXPECT_TRUE(icons[1].ends_with("/tray_idle.png")) << icons[1];
  EXPECT_EQ(h.sim.recorder.details("tray.set_menu").size(), 1u);
}

TEST(RunEvents, ReopenRecreatesTheTrayOnlyWhenTheWindowIsHidden) {
  for (bool visible : {true, false}) {
    Harness h;
    logging::CaptureSink logs;
    ASSERT_EQ(h.run([&](framework::App&) {
      if (!visible) {
        // A failed ASSERT leaves only this lambda; the run itself carries on to its exit.
        ASSERT_TRUE(h.sim.windows.hide("main"));
      }
      h.sim.loop.inject_reopen();
    }),
              0);
    EXPECT_EQ(logs.contains("Recreating tray icon on relaunch"), !visible);
  }
}

TEST(RunEvents, ExitRemovesTheRunMarker) {
  Harness h;
  auto marker = h.home.path() / "Library/Application Support/app.mirn.mac/telemetry.running";
  // Seeing the marker during the run gives the check after it a meaning: its absence would also
  // hold if it had never been written.
  ASSERT_EQ(h.run([&](framework::App&) { EXPECT_TRUE(std::filesystem::exists(marker)); }), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(MainWindow, ShowAndNavigateFromAnyThread) {
  Harness h;
  h.services->values.start_hidden = true;
  ASSERT_EQ(h.run([&](framework::App& app) {
    h.sim.windows.minimize("main");
    // The loop is blocked in join() meanwhile, so navigate must hand over its work and return
    // without waiting for the loop. Joining also puts that work ahead of the queued exit.
    std::thread([&] { lib::navigate(app, "history"); }).join();
  }),
            0);
  EXPECT_TRUE(h.sim.windows.state("main")->visible);
}

TEST(MainWindow, MissingWindowLogsTheLabelsThatExist) {
  test_support::TempDir home;
  logging::CaptureSink logs;
  framework::BuildOptions options;
  options.single_instance = false;
  SimPlatform sim(home.path(), "/mirn");
  framework::App app(sim.facilities(), options);
  ASSERT_TRUE(app.build());
  // Only the framework is built here, without the app's start-up, so this is the one window and
  // the one label the log line can list.
  ASSERT_TRUE(sim.windows.create({.label = "recording_overlay"}));
  lib::show_main_window(app);
  EXPECT_TRUE(logs.contains("Main window not found. Webview labels: [\"recording_overlay\"]"));
}

}  // namespace
