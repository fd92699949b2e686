// Records real audio through a PulseAudio daemon that the test starts itself: a null sink
// whose monitor feeds a virtual source. The test plays a tone into the sink through the
// host's playback and records the virtual source with AudioRecorder.
#include <gtest/gtest.h>

#include "audio_toolkit/audio/recorder.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "signals.hpp"
#include "support/pulse_daemon.hpp"
#include "support/temp_dir.hpp"

namespace audio_toolkit::audio {
namespace {

std::optional<platform::AudioDeviceInfo> named(const std::vector<platform::AudioDeviceInfo>& devices,
                                               const std::string& name) {
  for (const auto& d : devices) {
    if (d.name == name) return d;
  }
  return std::nullopt;
}

TEST(PulseRecordingTest, RecordsAToneThroughARealServer) {
  MIRN_REQUIRE_PULSEAUDIO();
  test_support::TempDir dir;
  test_support::PulseDaemon daemon(dir.path());
  auto host = platform::linux_impl::make_pulse_audio_host({daemon.server(), "mirn-test"});
  ASSERT_TRUE(host) << host.error().detail << "\n" << daemon.log();
  platform::AudioHost& pulse = **host;

  auto inputs = pulse.input_devices();
  ASSERT_TRUE(inputs);
  auto source = named(*inputs, test_support::PulseDaemon::SOURCE);
  ASSERT_TRUE(source);
  EXPECT_EQ(inputs->size(), 1u);  // the sink's monitor is not a microphone
  auto outputs = pulse.output_devices();
  ASSERT_TRUE(outputs);
  auto sink = named(*outputs, test_support::PulseDaemon::SINK);
  ASSERT_TRUE(sink);

  AudioRecorder recorder(pulse, utils::real_clock());  // a real sound server keeps real time
  recorder.with_vad(std::make_unique<ThresholdVad>(0.5f), 29, 104);
  ASSERT_TRUE(recorder.open(InputDevice{source->id, false}));
  auto ready = recorder.start(0);
  ASSERT_TRUE(ready);
  std::vector<float> stereo;
  for (float x : audio_test::tone(880, 48000, 48000, 0.5)) {
    stereo.push_back(x);
    stereo.push_back(x);
  }
  ASSERT_TRUE(pulse.play(sink->id, {stereo, 48000, 2}, 1.0f));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  ASSERT_GT(recording->size(), 8000u);
  EXPECT_EQ(audio_test::dominant_frequency(*recording, 16000, 200, 2000, 10), 880);
  recorder.close();
}

}  // namespace
}  // namespace audio_toolkit::audio
