// Audio fed to a simulated microphone: what a playing stream receives (converted to its
// own rate, channel count and format, then silence) and what later streams are offered.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_clock.hpp"

namespace platform::sim {
namespace {

using namespace std::chrono_literals;

struct Collected {
  std::mutex mutex;
  std::condition_variable more;
  std::vector<float> samples;
};

// Device 1, the default input, offering float samples at `rate` with `channels`.
void add_mic(SimAudioHost& host, std::uint32_t rate, std::uint16_t channels) {
  SimInputDevice mic;
  mic.info.id = 1;
  mic.info.name = "Mic";
  mic.default_config = StreamConfig{std::nullopt, rate, channels, SampleFormat::F32};
  host.add_input(mic);
  host.set_default_input(1);
}

TEST(SimAudioFeed, APlayingStreamGetsTheFedAudioInItsOwnFormatThenSilence) {
  SimClock clock;
  Recorder calls{clock};
  SimAudioHost host{calls};
  add_mic(host, 48'000, 2);
  Collected got;
  const StreamConfig config{std::nullopt, 48'000, 2, SampleFormat::F32};
  auto stream = host.build_input_stream(
      1, config,
      [&got](const void* data, std::size_t count) {
        if (data == nullptr || count == 0) return;
        std::lock_guard lock(got.mutex);
        const auto* floats = static_cast<const float*>(data);
        got.samples.insert(got.samples.end(), floats, floats + count);
        got.more.notify_all();
      },
      [](StreamFault) {});
  ASSERT_TRUE(stream);
  // 20 ms of a constant level, mono at 16 kHz: 320 frames of 0.5.
  host.feed(1, std::vector<float>(320, 0.5F), 16'000, 1);
  ASSERT_TRUE((*stream)->play());
  std::unique_lock lock(got.mutex);
  ASSERT_TRUE(got.more.wait_for(lock, 5s, [&] { return got.samples.size() >= 2 * 48'000 * 4 / 100; }));
  // Stereo at 48 kHz: 960 frames of the level, then zeros.
  for (std::size_t i = 0; i < 2 * 958; ++i) ASSERT_FLOAT_EQ(got.samples[i], 0.5F) << i;
  for (std::size_t i = 2 * 960; i < 2 * 48'000 * 4 / 100; ++i) ASSERT_EQ(got.samples[i], 0.0F) << i;
  lock.unlock();
  // Streams built from now on are offered the fed audio's rate and channel count.
  auto offered = host.default_input_config(1);
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->sample_rate, 16'000U);
  EXPECT_EQ(offered->channels, 1U);
  EXPECT_EQ(host.nominal_sample_rate(1), 16'000U);
}

// The instants at which blocks were handed over tell a benchmark how long a stop had to
// wait for the microphone's next block.
TEST(SimAudioFeed, TellsWhenTheNextBlockWasHandedOver) {
  SimClock clock;
  Recorder calls{clock};
  SimAudioHost host{calls};
  add_mic(host, 16'000, 1);
  Collected got;
  std::vector<std::chrono::steady_clock::time_point> called;
  auto stream = host.build_input_stream(
      1, StreamConfig{std::nullopt, 16'000, 1, SampleFormat::F32},
      [&got, &called](const void* data, std::size_t count) {
        if (data == nullptr || count == 0) return;
        std::lock_guard lock(got.mutex);
        called.push_back(std::chrono::steady_clock::now());
        got.more.notify_all();
      },
      [](StreamFault) {});
  ASSERT_TRUE(stream);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.fed_block_after(1, before));
  host.feed(1, std::vector<float>(1'600, 0.5F), 16'000, 1);
  ASSERT_TRUE((*stream)->play());
  std::unique_lock lock(got.mutex);
  ASSERT_TRUE(got.more.wait_for(lock, 5s, [&] { return called.size() >= 3; }));
  // Each answer lies between the call it names and the one before.
  auto first = host.fed_block_after(1, before);
  ASSERT_TRUE(first);
  EXPECT_LE(*first, called[0]);
  auto second = host.fed_block_after(1, called[0]);
  ASSERT_TRUE(second);
  EXPECT_GT(*second, *first);
  EXPECT_LE(*second, called[1]);
  EXPECT_FALSE(host.fed_block_after(1, std::chrono::steady_clock::now() + 1h));
}

}  // namespace
}  // namespace platform::sim
