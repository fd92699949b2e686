/*
 * Checks the level meter from its window size and band edges through to the smoothed levels it
 * returns, and then the gate that limits how often levels are let through. The meter gathers
 * samples across feed() calls and answers only when a window is full, so the tests feed exact
 * sample counts. Smoothing and gathered samples live in the meter, which is why the tests start
 * with a fresh one.
 */
#include "audio_toolkit/audio/visualizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio_toolkit/audio/mic_level_gate.hpp"
#include "signals.hpp"

namespace audio_toolkit::audio {
namespace {

using namespace std::chrono_literals;

TEST(AudioVisualiserTest, WindowFollowsTheDeviceRate) {
  struct Row {
    std::uint32_t rate;
    std::size_t window;
  };
  for (Row row : {Row{48000, 2048}, Row{44100, 1024}, Row{24000, 1024}, Row{16000, 512},
                  Row{8000, 256}, Row{96000, 2048}}) {
    EXPECT_EQ(meter_window_for(row.rate), row.window) << row.rate;
  }
}

TEST(AudioVisualiserTest, BandsAreSpacedQuadraticallyFrom400To4000Hz) {
  AudioVisualiser meter(48000, 2048, 16, 400.0f, 4000.0f);
  // Bins are 48000 / 2048 = 23.44 Hz wide, and edge i sits at 400 + 3600 × (i/16)² Hz. Edge 1 is
  // about 414 Hz, or bin 17.67, so both edges of the first band truncate to 17; it is still
  // expected to span one bin rather than none.
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {
      {17, 18},   {17, 19},   {19, 22},   {22, 26},   {26, 32},   {32, 38},
      {38, 46},   {46, 55},   {55, 65},   {65, 77},   {77, 89},   {89, 103},
      {103, 118}, {118, 134}, {134, 152}, {152, 170}};
  EXPECT_EQ(meter.bands(), expected);
}

TEST(AudioVisualiserTest, SilenceAndDirectCurrentReadZero) {
  for (float level : {0.0f, 0.7f}) {
    AudioVisualiser meter(48000, 2048, 16, 400.0f, 4000.0f);
    auto levels = meter.feed(std::vector<float>(2048, level));
    ASSERT_TRUE(levels);
    EXPECT_EQ(std::vector<float>(levels->begin(), levels->end()), std::vector<float>(16, 0.0f)) << level;
  }
}

TEST(AudioVisualiserTest, AnalysesOnceAFullWindowHasGathered) {
  AudioVisualiser meter(16000, 512, 16, 400.0f, 4000.0f);
  auto loud = audio_test::tone(1000, 16000, 3 * 512);
  // One sample short of a window gives no answer; the single sample after it completes the window.
  EXPECT_FALSE(meter.feed(std::span(loud).first(511)));
  EXPECT_TRUE(meter.feed(std::span(loud).subspan(511, 1)));
  // Three windows at once give one analysis; the rest is dropped, not carried over.
  EXPECT_TRUE(meter.feed(loud));
  EXPECT_FALSE(meter.feed(std::span(loud).first(511)));
  meter.reset();
  // Without the reset, this sample would complete the window begun by the 511 before it.
  EXPECT_FALSE(meter.feed(std::span(loud).first(1)));
}

TEST(AudioVisualiserTest, PureToneLightsItsOwnBand) {
  AudioVisualiser meter(48000, 2048, 16, 400.0f, 4000.0f);
  // Bin 60 lies in band 8 (55–65).
  const double hz = 60.0 * 48000.0 / 2048.0;
  auto levels = meter.feed(audio_test::tone(hz, 48000, 2048, 0.5));
  ASSERT_TRUE(levels);
  auto peak = std::max_element(levels->begin(), levels->end()) - levels->begin();
  EXPECT_EQ(peak, 8);
  EXPECT_FLOAT_EQ((*levels)[8], 0.7225f);  // saturated, then smoothed: 0.15 × 0.15 + 0.7 × 1
  EXPECT_EQ((*levels)[0], 0.0f);
  EXPECT_EQ((*levels)[15], 0.0f);

  // A quiet tone (−46 dB) stays low on the curve.
  auto quiet = meter.feed(audio_test::tone(hz, 48000, 2048, 0.01));
  ASSERT_TRUE(quiet);
  EXPECT_GT((*quiet)[8], 0.0f);
  EXPECT_LT((*quiet)[8], 0.5f);
}

TEST(MicLevelGateTest, PassesOneSetPer33Milliseconds) {
  utils::FakeClock clock;
  MicLevelGate gate(clock);
  struct Step {
    std::chrono::milliseconds advance;
    bool admitted;
  };
  // The gap is measured from the last admitted call, and refused calls do not restart it: 20 ms
  // and then 12 ms make 32, still too early, and 1 ms more reaches 33.
  const Step steps[] = {{0ms, true}, {32ms, false}, {1ms, true}, {20ms, false},
                        {12ms, false}, {1ms, true}, {100ms, true}};
  for (const Step& step : steps) {
    clock.advance(step.advance);
    EXPECT_EQ(gate.admit(), step.admitted) << step.advance.count();
  }
}

}  // namespace
}  // namespace audio_toolkit::audio
