// Whole start-up scenarios: each runs in a CTest entry of its own (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "framework/app.hpp"
#include "lib/cancel.hpp"
#include "lib/core/core_harness.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/error_codes.hpp"
#include "lib/run_services.hpp"
#include "lib/startup_services.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/facility.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/sim_platform.hpp"
#include "roam/channel.hpp"
#include "runtime/async.hpp"
#include "telemetry/buffer.hpp"
#include "telemetry/run_marker.hpp"
#include "tray/tray_runtime.hpp"
#include "update_checks/install.hpp"
#include "update_checks/update_checks.hpp"
#include "utils/error_codes.hpp"

namespace {

using core_test::CoreHarness;
using core_test::read_file;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

std::size_t count_events(const CoreHarness& h, const std::string& name) {
  std::size_t n = 0;
  for (const auto& e : h.services->telemetry.snapshot().events) n += telemetry::wire_name(e.event) == name ? 1 : 0;
  return n;
}

const std::vector<std::string> FULL_ORDER = {"pet_channel",
                                             "start_instant",
                                             "stream_router",
                                             "audio_manager",
                                             "history_manager",
                                             "register_audio_manager",
                                             "warm_watcher",
                                             "register_stream_router",
                                             "register_history_manager",
                                             "history_cleanup",
                                             "register_tray_state",
                                             "mute_recovery",
                                             "polish_off",
                                             "telemetry",
                                             "queue_worker",
                                             "launch_task",
                                             "ax_watchdog",
                                             "tray",
                                             "login_item",
                                             "capsule_panel",
                                             "pet_thread"};

TEST(Process, FullStartupRunsEveryStepInOrder) {
  CoreHarness h;
  h.write_settings(R"("polish_off": true)");
  // Left by an older version wider open, and by a recording killed while the output was muted.
  std::filesystem::create_directories(h.app_data() / "queue");
  std::filesystem::permissions(h.app_data() / "queue", std::filesystem::perms(0755));
  std::ofstream(h.app_data() / "muted-by-mirn").flush();
  h.audio.add_output(platform::AudioDeviceInfo{7, "Speakers", 0, std::nullopt});
  h.audio.set_default_output(7);
  ASSERT_TRUE(h.audio.set_output_muted(7, true));
  logging::CaptureSink logs;

  bool registered = false;
  bool polish_off = false;
  ASSERT_EQ(h.run([&](framework::App& app) {
    polish_off = lib::dictation_state(app).POLISH_OFF.load();
    registered = app.state().try_get<managers::audio::AudioRecordingManager>() &&
                 app.state().try_get<pipeline::StreamRouter>() &&
                 app.state().try_get<managers::history::HistoryManager>() && lib::tray_runtime(app) != nullptr;
    EXPECT_TRUE(std::filesystem::exists(h.app_data() / "telemetry.running"));
  }),
            0);

  EXPECT_EQ(h.steps(), FULL_ORDER);
  EXPECT_TRUE(registered);
  EXPECT_TRUE(polish_off);
  // With the microphone on demand, start-up opens no input.
  EXPECT_EQ(h.sim.recorder.details("audio.build_input_stream").size(), 0u);
  // The mute a killed recording left is undone, and the marker is gone.
  EXPECT_FALSE(std::filesystem::exists(h.app_data() / "muted-by-mirn"));
  EXPECT_EQ(h.audio.output_muted(7), false);
  EXPECT_TRUE(logs.contains("unmuted after a recording that ended without restoring audio"));
  EXPECT_EQ(mode_of(h.app_data() / "queue"), 0700u);
  EXPECT_EQ(h.services->queue.folder(), h.app_data() / "queue");
  // A clean previous run: nothing to report, and the marker this run wrote is gone at exit.
  EXPECT_FALSE(h.services->telemetry.previous_run_unclean());
  EXPECT_EQ(count_events(h, "unclean_exit"), 0u);
  EXPECT_EQ(count_events(h, "app_first_launch"), 1u);
  EXPECT_FALSE(std::filesystem::exists(h.app_data() / "telemetry.running"));
  EXPECT_TRUE(std::filesystem::exists(h.app_data() / "telemetry.first_launch"));
  EXPECT_TRUE(h.sim.tray.state().created);
  EXPECT_TRUE(h.sim.windows.exists("recording_overlay"));
}

TEST(Process, UncleanPreviousRunIsNoticed) {
  CoreHarness h;
  std::filesystem::create_directories(h.app_data());
  std::ofstream(h.app_data() / "telemetry.running") << "3.9.1\n";
  std::string during;
  ASSERT_EQ(h.run([&](framework::App&) { during = read_file(h.app_data() / "telemetry.running"); }), 0);
  EXPECT_TRUE(h.services->telemetry.previous_run_unclean());
  ASSERT_EQ(count_events(h, "unclean_exit"), 1u);
  EXPECT_EQ(h.services->telemetry.snapshot().events.front().event,
            telemetry::TelemetryEvent(telemetry::UncleanExit{"3.9.1"}));
  EXPECT_EQ(during, "4.0.0");
}

TEST(Process, NoDataFolderSkipsItsSteps) {
  CoreHarness h;
  h.sim.paths.set_home(std::nullopt);
  ASSERT_EQ(h.run(), 0);
  std::vector<std::string> expected;
  for (const auto& step : FULL_ORDER) {
    if (step != "mute_recovery" && step != "telemetry") expected.push_back(step);
  }
  // The retry-queue worker and the launch task still start; the uploader does not.
  EXPECT_EQ(h.steps(), expected);
  EXPECT_FALSE(h.services->queue.folder());
}

TEST(CoreStartup, AlwaysOnWithoutMicrophoneFallsBackToOnDemand) {
  CoreHarness h;
  h.write_settings(R"("always_on_microphone": true)");
  logging::CaptureSink logs;
  managers::audio::MicrophoneMode mode = managers::audio::MicrophoneMode::AlwaysOn;
  ASSERT_EQ(
      h.run([&](framework::App& app) { mode = app.state().try_get<managers::audio::AudioRecordingManager>()->mode(); }),
      0);
  EXPECT_EQ(mode, managers::audio::MicrophoneMode::OnDemand);
  EXPECT_EQ(logs.count("Microphone unavailable at start ("), 1u);
  EXPECT_TRUE(logs.contains("); using on-demand mode for this run"));
  EXPECT_EQ(h.steps().back(), "pet_thread");
}

TEST(CoreStartup, FailingHistoryManagerIsFatal) {
  CoreHarness h;
  // A file where the data folder's parent should be: nothing can be created below it.
  std::ofstream(h.home.path() / "Library") << "x";
  logging::CaptureSink logs;
  EXPECT_EQ(h.run(), 101);
  EXPECT_TRUE(logs.contains("Failed to initialize history manager: "));
  EXPECT_EQ(h.steps().back(), "audio_manager");
}

TEST(CoreStartup, CancelTakesTheSamplesOnce) {
  CoreHarness h;
  core_test::add_default_microphone(h.audio, 3);
  logging::CaptureSink logs;
  std::optional<std::vector<float>> first, second;
  ASSERT_EQ(h.run([&](framework::App& app) {
    auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
    ASSERT_TRUE(manager->try_start_recording("transcribe"));
    h.audio.push_samples(3, std::vector<float>(4800, 0.25f));
    ASSERT_TRUE(h.audio.wait_delivered(3));
    first = lib::cancel_and_take_samples(app);
    second = lib::cancel_and_take_samples(app);
  }),
            0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->empty());
  EXPECT_FALSE(second);
  EXPECT_EQ(logs.count("Operation cancellation completed - returned to idle state"), 2u);
}

// A notice folds the capsule 2500 ms after it showed on the injected clock; a show in
// between keeps the capsule up for whatever came next.
TEST(CoreStartup, CapsuleNoticeHidesAfterItsDelayUnlessShownAgain) {
  using namespace std::chrono_literals;
  CoreHarness h;
  ASSERT_EQ(h.run([&](framework::App& app) {
    actions::Context* ctx = lib::dictation_context(app);
    ASSERT_NE(ctx, nullptr);
    ctx->capsule.show_notice("ไม่มีเน็ต");
    h.clock.advance(2600ms);
    ctx->capsule.show_notice("ไม่มีเน็ต");
    h.clock.advance(1s);
    ctx->capsule.show("recording");
    h.clock.advance(5s);
  }),
            0);
  std::vector<std::string> capsule;
  for (const auto& e : h.sim.windows.emitted()) {
    if (e.label == "recording_overlay" && e.name.ends_with("-overlay"))
      capsule.push_back(e.name + " " + e.payload_json);
  }
  EXPECT_EQ(capsule, (std::vector<std::string>{"show-overlay \"notice\"", "hide-overlay null",
                                               "show-overlay \"notice\"", "show-overlay \"recording\""}));
}

struct ExitWatch {
  std::promise<void> started, exiting, torn, judged;
  std::shared_future<void> torn_down = torn.get_future().share();
  std::atomic<bool> torn_down_under_task{false};
};

// A step that holds its worker from before the exit until the app is torn down, or for a
// while when it is not.
runtime::Task<void> hold_through_exit(std::shared_ptr<ExitWatch> watch, std::shared_future<void> at_exit) {
  watch->started.set_value();
  at_exit.wait();
  watch->torn_down_under_task = watch->torn_down.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  watch->judged.set_value();
  co_return;
}

// A task in the middle of a step when the app quits has the app to itself until that step
// ends: the app is torn down only after it.
TEST(CoreStartup, ATaskRunningAtExitEndsItsStepBeforeTheAppIsTornDown) {
  struct TornDown {
    std::shared_ptr<ExitWatch> watch;
    ~TornDown() { watch->torn.set_value(); }
  };
  auto watch = std::make_shared<ExitWatch>();
  CoreHarness h;
  ASSERT_EQ(h.run([&](framework::App& app) {
    app.state().manage(std::make_shared<TornDown>(watch));
    app.add_exit_hook([watch] { watch->exiting.set_value(); });
    runtime::spawn(h.rt, hold_through_exit(watch, watch->exiting.get_future().share()), "hold");
    watch->started.get_future().wait();
  }),
            0);
  watch->judged.get_future().wait();
  EXPECT_FALSE(watch->torn_down_under_task);
}

}  // namespace

// The update notice goes out under the product's Thai title whatever the interface
// language; a post the system refuses is logged under the shared utilities.
TEST(Process, UpdateNoticeCarriesTheThaiTitleAndARefusalIsLogged) {
  CoreHarness h;
  h.write_settings("\"app_language\": \"en\"");
  logging::CaptureSink logs;
  ASSERT_EQ(h.run([&](framework::App& app) {
    auto* checks = lib::app_update_checks(app);
    ASSERT_NE(checks, nullptr);
    checks->set_update_ready("4.0.0.1", true);
    h.sim.recorder.fail("notifications.post", utils::Error{utils::REFUSED, "notifications are off"});
    checks->set_update_ready("4.0.0.2", true);
  }),
            0);
  EXPECT_EQ(h.sim.notifications.posted(),
            (std::vector<std::pair<std::string, std::string>>{
                {"มิรน", "mirn v4.0.0.1 is ready. Click the mirn icon in the menu bar to update"}}));
  std::vector<std::string> refusals;
  for (const auto& r : logs.records()) {
    if (r.message.starts_with("notification failed")) refusals.push_back(r.target + " " + r.message);
  }
  EXPECT_EQ(refusals, std::vector<std::string>{"mirn_app_lib::utils notification failed: notifications are off"});
}

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(LibErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(lib::HISTORY_MANAGER, "history_manager");
  EXPECT_STREQ(lib::THREAD, "thread");
  EXPECT_STREQ(lib::CONFIG, "config");
}
