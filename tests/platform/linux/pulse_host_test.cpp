// The PulseAudio host against a private daemon: the device lists, the sink's mute, the
// crash recovery of an output mute, and the capture-process listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "logging/facility.hpp"
#include "managers/audio/process_objects.hpp"
#include "managers/audio/recording_manager.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "support/pulse_daemon.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(PulseHostTest, ListsDevicesAndMutesAndUnmutesTheNullSink) {
  MIRN_REQUIRE_PULSEAUDIO();
  test_support::TempDir dir;
  test_support::PulseDaemon daemon(dir.path());
  auto connected = platform::linux_impl::make_pulse_audio_host({daemon.server(), "mirn-test"});
  ASSERT_TRUE(connected) << connected.error().detail << "\n" << daemon.log();
  platform::AudioHost& host = **connected;

  auto inputs = host.input_devices();
  ASSERT_TRUE(inputs) << inputs.error().detail;
  ASSERT_EQ(inputs->size(), 1u);  // the sink's monitor is not a microphone
  EXPECT_EQ((*inputs)[0].name, test_support::PulseDaemon::SOURCE);
  auto outputs = host.output_devices();
  ASSERT_TRUE(outputs) << outputs.error().detail;
  auto sink = std::find_if(outputs->begin(), outputs->end(),
                           [](const auto& d) { return d.name == test_support::PulseDaemon::SINK; });
  ASSERT_NE(sink, outputs->end());
  auto default_output = host.default_output();
  ASSERT_TRUE(default_output) << default_output.error().detail;
  EXPECT_EQ(default_output->id, sink->id);
  auto default_input = host.default_input();
  ASSERT_TRUE(default_input) << default_input.error().detail;
  EXPECT_EQ(default_input->id, (*inputs)[0].id);

  EXPECT_EQ(host.output_muted(sink->id), false);
  ASSERT_TRUE(host.set_output_muted(sink->id, true));
  EXPECT_EQ(host.output_muted(sink->id), true);
  ASSERT_TRUE(host.set_output_muted(sink->id, false));
  EXPECT_EQ(host.output_muted(sink->id), false);
  EXPECT_EQ(host.output_muted(sink->id + 1000).error().code, platform::AUDIO_NOT_FOUND);

  // A run that died while muting for a recording left its marker: the next start unmutes.
  ASSERT_TRUE(host.set_output_muted(sink->id, true));
  std::ofstream(dir.path() / "muted-by-mirn").close();
  logging::CaptureSink logs;
  managers::audio::recover_interrupted_mute(host, dir.path());
  EXPECT_EQ(host.output_muted(sink->id), false);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "muted-by-mirn"));
  EXPECT_TRUE(logs.contains("unmuted after a recording that ended without restoring audio"));

  managers::audio::ProcessObjectsProbe probe;
  EXPECT_TRUE(probe.get(host));
}

}  // namespace
