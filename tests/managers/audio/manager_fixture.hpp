/*
 * Gives the audio tests a recording manager wired to simulated hardware, with one microphone (id
 * 1) and one output (id 10) as the defaults. A test first adjusts settings, devices and callbacks,
 * then calls make(), which passes them to a new manager. Samples are pushed through the host into
 * the device's stream, and the results are read from the manager, the recorded host calls, the
 * captured logs and the emitter. Time in the manager moves when a test advances env.clock, so
 * waits and delayed closes happen at chosen moments.
 */
#pragma once
// A recording manager on the simulated host and lid, a real settings store in a temporary
// home, a fake clock and a recording emitter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/facility.hpp"
#include "managers/audio/recording_manager.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_lid.hpp"
#include "settings/commands.hpp"
#include "support/settings_store_fixture.hpp"

namespace manager_test {

using managers::audio::AudioRecordingManager;
using managers::audio::InputDevice;
using managers::audio::MicrophoneMode;
using platform::AudioDeviceInfo;
using platform::four_cc;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::StreamConfigRange;
using platform::sim::SimInputDevice;

// The device offers a single format, 16 kHz mono float, as both default and range, so tests can
// reckon recorded samples one for one with pushed ones.
inline SimInputDevice mic(platform::AudioDeviceId id, std::string name, std::uint32_t transport = 0,
                          std::optional<std::uint32_t> source = std::nullopt) {
  SimInputDevice d;
  d.info = {id, std::move(name), transport, source};
  d.default_config = StreamConfig{std::nullopt, 16000, 1, SampleFormat::F32};
  d.ranges = std::vector<StreamConfigRange>{{std::nullopt, 16000, 16000, 1, SampleFormat::F32}};
  return d;
}

// Stores owned copies because the views passed to emit need not outlive the call; the lock allows
// calls from several threads.
struct RecordingEmitter final : settings::Emitter {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> sent;
  utils::Result<void> emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(m);
    sent.emplace_back(event, payload);
    return {};
  }
};

class ManagerTest : public ::testing::Test {
 protected:
  settings_test::Env env;
  // Separate from env.clock: this one serves the recorder of host calls, and advancing the other
  // does not move it.
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder calls{sim_clock};
  platform::sim::SimAudioHost host{calls};
  platform::sim::SimLid lid;
  RecordingEmitter emitter;
  logging::CaptureSink logs;
  // Declared after the host, lid, store and emitter it is given, so it is destroyed before them.
  std::unique_ptr<AudioRecordingManager> manager;
  // What make() hands the manager.
  audio_toolkit::audio::LevelCallback level_callback;
  std::shared_ptr<pipeline::StreamRouter> router;
  std::function<bool(std::function<void()>)> spawn_blocking;

  void SetUp() override {
    std::filesystem::create_directories(env.folder);
    host.add_input(mic(1, "Desk Mic"));
    host.set_default_input(1);
    host.add_output({10, "Speakers"});
    host.set_default_output(10);
    // Stops would otherwise wait on the test clock for the extra recording time.
    change([](auto& s) { s.extra_recording_buffer_ms = 0; });
  }

  // Takes the operation without its "audio." prefix, whereas calls.fail() needs the full name.
  std::size_t count(const std::string& op) const { return calls.details("audio." + op).size(); }

  // A failed assertion here leaves this helper but not the calling test.
  void change(const std::function<void(settings::AppSettings&)>& fn) { ASSERT_TRUE(env.store.update(fn)); }

  // The new manager is built before the assignment destroys an old one, so tests that loop reset
  // it first to avoid two at once on the same host.
  AudioRecordingManager& make() {
    manager = std::make_unique<AudioRecordingManager>(managers::audio::ManagerDeps{
        host, lid, env.store, emitter, env.clock, env.folder, level_callback, router, spawn_blocking});
    return *manager;
  }

  // Pushes mono float samples in 10 ms blocks to the device's stream.
  void speak(platform::AudioDeviceId device, std::size_t samples, float value = 0.25F) {
    // The last block may be shorter: 16128 samples give 100 blocks of 160 and one of 128.
    for (std::size_t at = 0; at < samples; at += 160) {
      host.push_samples(device, std::vector<float>(std::min<std::size_t>(160, samples - at), value));
    }
    // Waits for delivery so that a stop right after this call finds the samples already handed
    // over.
    ASSERT_TRUE(host.wait_delivered(device));
  }
};

}  // namespace manager_test
