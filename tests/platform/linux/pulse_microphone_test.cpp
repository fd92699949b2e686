// The recording manager on a real PulseAudio daemon: a server with only a null sink has
// no microphone (its monitor is not one), a microphone chosen during a recording takes
// over only when the recording ends, a server that went away is found again, and the
// server's device events wake the microphone warm watcher.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "audio_toolkit/audio/signals.hpp"
#include "logging/facility.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/audio/warm_watcher.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "platform/sim/sim_lid.hpp"
#include "settings/commands.hpp"
#include "support/pulse_daemon.hpp"
#include "support/settings_store_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace {

using audio_toolkit::audio::CaptureErrorCode;
using managers::audio::AudioRecordingManager;

struct QuietEmitter final : settings::Emitter {
  utils::Result<void> emit(std::string_view, std::string_view) override { return {}; }
};

// Waits for the real server to get somewhere.
bool eventually(const std::function<bool()>& reached) {
  return test_support::wait_until(reached, {}, std::chrono::seconds(30), std::chrono::milliseconds(10));
}

// Samples of a recording that carry the test tone (amplitude 0.5).
std::size_t loud_samples(const std::vector<float>& recording) {
  std::size_t n = 0;
  for (float x : recording) n += std::fabs(x) > 0.1f ? 1 : 0;
  return n;
}

class PulseMicrophoneTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  settings_test::Env env;
  platform::sim::SimLid lid;
  QuietEmitter emitter;
  logging::CaptureSink logs;
  std::unique_ptr<test_support::PulseDaemon> daemon;
  std::unique_ptr<platform::AudioHost> host;
  std::unique_ptr<AudioRecordingManager> manager;

  // Starts the daemon with these microphones and connects a host and a manager to it.
  bool connect(std::vector<std::string> microphones) {
    daemon = std::make_unique<test_support::PulseDaemon>(dir.path(), std::move(microphones));
    platform::linux_impl::PulseOptions options{daemon->server(), "mirn-test"};
    options.reconnect_interval = std::chrono::milliseconds(50);
    auto connected = platform::linux_impl::make_pulse_audio_host(options);
    if (!connected) {
      ADD_FAILURE() << connected.error().detail << "\n" << daemon->log();
      return false;
    }
    host = std::move(*connected);
    std::filesystem::create_directories(env.folder);
    EXPECT_TRUE(env.store.update([](auto& s) { s.extra_recording_buffer_ms = 0; }));
    manager = std::make_unique<AudioRecordingManager>(
        managers::audio::ManagerDeps{*host, lid, env.store, emitter, env.clock, env.folder, {}, nullptr, {}});
    return true;
  }

  // Plays half a second of the 880 Hz test tone into the null sink, which the
  // microphones hear.
  void play_tone() {
    auto outputs = host->output_devices();
    ASSERT_TRUE(outputs && !outputs->empty());
    std::vector<float> stereo;
    for (float x : audio_test::tone(880, 48000, 24000, 0.5)) {
      stereo.push_back(x);
      stereo.push_back(x);
    }
    ASSERT_TRUE(host->play(outputs->front().id, {stereo, 48000, 2}, 1.0f));
  }

  // Records while the tone plays once.
  std::vector<float> record_tone() {
    auto started = manager->try_start_recording("transcribe");
    EXPECT_TRUE(started) << started.error().text;
    if (!started) return {};
    EXPECT_TRUE(started->ready.recv()) << "the microphone delivered no audio";
    play_tone();
    return manager->stop_recording("transcribe", manager->cancel_generation()).value_or(std::vector<float>{});
  }
};

TEST_F(PulseMicrophoneTest, AServerWithOnlyANullSinkHasNoMicrophone) {
  MIRN_REQUIRE_PULSEAUDIO();
  ASSERT_TRUE(connect({}));
  auto inputs = host->input_devices();
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->empty());
  EXPECT_EQ(host->default_input().error().code, platform::AUDIO_NOT_FOUND);

  auto started = manager->try_start_recording("transcribe");
  ASSERT_FALSE(started) << "recorded the speakers' monitor";
  EXPECT_EQ(started.error().code, CaptureErrorCode::NoInputDevice);
  EXPECT_EQ(started.error().text, "Failed to open recorder: No input device found");
  EXPECT_FALSE(logs.contains("Using device: "));
  EXPECT_FALSE(manager->is_recording());
}

TEST_F(PulseMicrophoneTest, AMicrophoneChosenDuringARecordingTakesOverWhenItEnds) {
  MIRN_REQUIRE_PULSEAUDIO();
  ASSERT_TRUE(connect({test_support::PulseDaemon::SOURCE, "SecondMic"}));
  ASSERT_TRUE(env.store.update([](auto& s) { s.always_on_microphone = true; }));
  manager = std::make_unique<AudioRecordingManager>(
      managers::audio::ManagerDeps{*host, lid, env.store, emitter, env.clock, env.folder, {}, nullptr, {}});
  ASSERT_TRUE(manager->open_at_start());

  auto started = manager->try_start_recording("transcribe");
  ASSERT_TRUE(started) << started.error().text;
  ASSERT_TRUE(started->ready.recv());
  play_tone();
  // The user picks another microphone in the middle of the dictation.
  ASSERT_TRUE(env.store.update([](auto& s) { s.selected_microphone = "SecondMic"; }));
  ASSERT_TRUE(manager->update_selected_device());
  EXPECT_TRUE(manager->is_recording());
  EXPECT_FALSE(logs.contains("Using device: SecondMic"));
  play_tone();
  auto recording = manager->stop_recording("transcribe", manager->cancel_generation());

  ASSERT_TRUE(recording);
  // Both halves of the tone are there: nothing recorded before the change was lost.
  EXPECT_GT(loud_samples(*recording), 12000u);
  EXPECT_EQ(audio_test::dominant_frequency(*recording, 16000, 200, 2000, 10), 880);
  // And the next dictation listens to the chosen microphone.
  EXPECT_TRUE(logs.contains("Using device: SecondMic"));
  EXPECT_TRUE(manager->stream_open());
}

TEST_F(PulseMicrophoneTest, AMicrophoneRemovedAndAServerRestartedAreFoundAgain) {
  MIRN_REQUIRE_PULSEAUDIO();
  ASSERT_TRUE(connect({test_support::PulseDaemon::SOURCE}));
  EXPECT_GT(loud_samples(record_tone()), 6000u);

  // The microphone goes away: its parked stream is dead and nothing else can record.
  const auto before_removal = host->device_list_generation();
  ASSERT_TRUE(daemon->pactl({"unload-module", "module-virtual-source"}));
  EXPECT_TRUE(eventually([&] { return host->device_list_generation() != before_removal; }));
  auto without_mic = manager->try_start_recording("transcribe");
  ASSERT_FALSE(without_mic);
  EXPECT_EQ(without_mic.error().code, CaptureErrorCode::NoInputDevice);

  // The server goes away: calls say so instead of failing on a dead connection.
  daemon->stop();
  EXPECT_TRUE(eventually([&] {
    auto listed = host->input_devices();
    return !listed && listed.error().code == platform::AUDIO_SERVER_DOWN;
  }));
  auto without_server = manager->try_start_recording("transcribe");
  ASSERT_FALSE(without_server);
  EXPECT_EQ(without_server.error().code, CaptureErrorCode::ServerUnavailable);
  EXPECT_EQ(without_server.error().text, "Failed to open recorder: No input device found");

  // It comes back with its microphone: the host reconnects, says the device list
  // changed, and the next dictation records again.
  const auto while_away = host->device_list_generation();
  daemon->start();
  ASSERT_TRUE(eventually([&] {
    auto listed = host->input_devices();
    return listed && listed->size() == 1;
  })) << daemon->log();
  EXPECT_NE(host->device_list_generation(), while_away);
  auto recording = record_tone();
  EXPECT_GT(loud_samples(recording), 6000u);
  EXPECT_EQ(audio_test::dominant_frequency(recording, 16000, 200, 2000, 10), 880);
}

TEST_F(PulseMicrophoneTest, TheServersDeviceEventsWakeTheWarmWatcherWithoutABeat) {
  MIRN_REQUIRE_PULSEAUDIO();
  ASSERT_TRUE(connect({test_support::PulseDaemon::SOURCE, "SecondMic"}));
  utils::StopFlag stop;
  std::thread watcher([&] { managers::audio::warm_watcher_loop(*manager, env.clock, stop); });
  // The watcher runs on the test clock, which never moves here: only the server's events
  // can bring it round again.
  EXPECT_TRUE(eventually([&] { return logs.contains("mic pre-warm (launch)"); }));
  ASSERT_TRUE(daemon->pactl({"set-default-source", "mic1"}));
  EXPECT_TRUE(eventually([&] { return logs.contains("mic pre-warm (default input changed)"); }));
  ASSERT_TRUE(daemon->pactl({"unload-module", "module-virtual-source"}));
  EXPECT_TRUE(eventually([&] { return logs.contains("mic pre-warm (device list changed)"); }));
  stop.stop();
  watcher.join();
  EXPECT_EQ(env.clock.pending(), 0u);
}

}  // namespace
