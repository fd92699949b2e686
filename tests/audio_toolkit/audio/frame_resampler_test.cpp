/*
 * Checks conversion to 16 kHz at two levels. The FFT engine is tested alone for its block sizes
 * and for the delay its filter adds. `FrameResampler` is then driven as a recording would be:
 * pushes of varying size, with a finish that flushes the remainder and pads the last frame with
 * zeros. Expected lengths follow from the engine's delay, which stays in the output, plus the
 * input length scaled by the rates.
 */
#include "audio_toolkit/audio/frame_resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "audio_toolkit/audio/fft_resampler.hpp"
#include "signals.hpp"

namespace audio_toolkit::audio {
namespace {

using namespace std::chrono_literals;
using audio_test::CollectFrames;

// The requested 1024 samples are rounded up to a whole number of reduced rate units. For 44100 to
// 16000 the ratio is 441:160, so 1024 needs 3 units: 1323 in and 480 out. The delay is half the
// output block, here 240.
TEST(FftResamplerTest, BlockSizesAndDelayFollowTheRatesTo16k) {
  struct Row {
    std::uint32_t in_hz;
    std::size_t block_in, block_out, delay;
  };
  for (const Row& row : {Row{48000, 1026, 342, 171}, Row{44100, 1323, 480, 240},
                         Row{24000, 1026, 684, 342}, Row{8000, 1024, 2048, 1024}}) {
    FftResampler engine(row.in_hz, 16000, 1024);
    SCOPED_TRACE(row.in_hz);
    EXPECT_EQ(engine.block_in(), row.block_in);
    EXPECT_EQ(engine.block_out(), row.block_out);
    EXPECT_EQ(engine.output_delay(), row.delay);
  }
}

// Whatever transform lengths a rate gets, its filter must put a click exactly the delay late.
TEST(FftResamplerTest, AClickComesOutItsDelayLate) {
  for (std::uint32_t in_hz : {8000u, 24000u, 32000u, 44100u, 48000u, 192000u}) {
    SCOPED_TRACE(in_hz);
    FftResampler engine(in_hz, 16000, 1024);
    // On an input sample that falls on an output sample.
    const std::uint32_t unit_in = in_hz / std::gcd(in_hz, 16000u);
    // Rounds 5000 down to a multiple of the unit so that the expected position is a whole number.
    // At 44100 Hz the unit is 441, `at` is 4851, its output position is 1760, and the peak must be
    // at 1760 + 240 = 2000.
    const std::size_t at = (5000 / unit_in) * unit_in;
    std::vector<float> input(12 * 1024, 0.0f);
    input[at] = 1.0f;
    std::vector<float> out;
    for (std::size_t from = 0; from < input.size(); from += 1024) {
      auto got = engine.process(std::span(input).subspan(from, 1024));
      out.insert(out.end(), got.begin(), got.end());
    }
    // Compares magnitudes, so a negative lobe larger than the click would be found as the peak and
    // fail the test.
    auto peak = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(static_cast<std::size_t>(peak - out.begin()), at * 16000 / in_hz + engine.output_delay());
  }
}

TEST(FrameResamplerTest, OneSecondAt48kGivesDelayPlus16000SamplesThenPadding) {
  auto resampler = FrameResampler::create(48000, 16000, 16ms);
  ASSERT_TRUE(resampler);
  EXPECT_EQ(resampler->frame_samples(), 256u);
  std::vector<float> dc(48, 1.0f);
  CollectFrames sink;
  // A thousand pushes of 48 samples make one second. The 16,171 output samples fill 63 frames of
  // 256 and leave 43 for the last one, which gets 213 zeros.
  for (int i = 0; i < 1000; ++i) resampler->push(dc, sink);
  resampler->finish(sink);
  auto out = sink.joined();
  ASSERT_EQ(sink.frames.size(), 64u);  // 16,171 samples, the last frame filled up with zeros
  // Index 16170 is the last real sample; together with the zero check from 16171 on, it pins the
  // exact end of the audio.
  EXPECT_NE(out[16170], 0.0f);
  EXPECT_TRUE(std::all_of(out.begin() + 16171, out.end(), [](float x) { return x == 0.0f; }));
  // After the filter's onset the level of the input comes through unchanged.
  EXPECT_NEAR(out[171 + 8000], 1.0f, 1e-3);
}

// At equal rates no filter runs, so there is no delay and samples must match bit for bit. A 30 ms
// frame is 480 samples: 1000 gives two frames, then 40 samples padded with 440 zeros.
TEST(FrameResamplerTest, SixteenKilohertzInputIsOnlyCutIntoFrames) {
  auto resampler = FrameResampler::create(16000, 16000, 30ms);
  ASSERT_TRUE(resampler);
  EXPECT_FALSE(resampler->resampling());
  auto input = audio_test::tone(440, 16000, 1000);
  CollectFrames sink;
  resampler->push(input, sink);
  EXPECT_EQ(sink.frames.size(), 2u);  // 960 of 1000 samples
  resampler->finish(sink);
  ASSERT_EQ(sink.frames.size(), 3u);
  auto out = sink.joined();
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](float x) { return x == 0.0f; }));
}

// 600 samples do not fill one engine block of 1026, so nothing can come out before the finish.
// They then give 200 samples behind a delay of 171, or 371 in all: one frame of 256 and 115
// samples of the next.
TEST(FrameResamplerTest, RecordingShorterThanAChunkComesOutAtFinish) {
  auto resampler = FrameResampler::create(48000, 16000, 16ms);
  ASSERT_TRUE(resampler);
  std::vector<float> dc(600, 0.5f);
  CollectFrames sink;
  resampler->push(dc, sink);
  EXPECT_TRUE(sink.frames.empty());
  resampler->finish(sink);
  // 171 + 200 samples reach the target: two frames, the second padded.
  ASSERT_EQ(sink.frames.size(), 2u);
  auto out = sink.joined();
  EXPECT_NE(out[370], 0.0f);
  EXPECT_TRUE(std::all_of(out.begin() + 371, out.end(), [](float x) { return x == 0.0f; }));
}

TEST(FrameResamplerTest, FinishAfterResetEmitsNothing) {
  auto resampler = FrameResampler::create(44100, 16000, 16ms);
  ASSERT_TRUE(resampler);
  CollectFrames sink;
  resampler->push(audio_test::tone(300, 44100, 5000), sink);
  resampler->reset();
  resampler->finish(sink);
  // The count is taken after the first finish, so the comparison covers what a second finish adds.
  auto before = sink.frames.size();
  resampler->finish(sink);
  EXPECT_EQ(sink.frames.size(), before);
  // Nothing of the earlier recording leaks into the next one.
  CollectFrames next;
  // Pure silence goes in, so a sample other than zero could only be a remnant of the tone pushed
  // before the reset.
  resampler->push(std::vector<float>(44100, 0.0f), next);
  resampler->finish(next);
  auto out = next.joined();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
}

TEST(FrameResamplerTest, InvalidArgumentsAreRefused) {
  // 10,000 ns at 16 kHz is 0.16 of a sample, less than the one sample a frame needs.
  auto too_short = FrameResampler::create(48000, 16000, std::chrono::nanoseconds(10'000));
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().detail, "frame duration too short");
  auto zero_rate = FrameResampler::create(0, 16000, 16ms);
  ASSERT_FALSE(zero_rate);
  EXPECT_EQ(zero_rate.error().detail, "Failed to create resampler");
}

TEST(FrameResamplerTest, FrequencyResponsePassesSpeechAndRejectsAliases) {
  struct Row {
    std::uint32_t in_hz;
    double tone_hz;
    double min_gain, max_gain;
  };
  // Output at 16 kHz can hold tones below 8 kHz only. A higher tone that leaked through would fold
  // down to 16000 minus its frequency: 12000 Hz would be heard at 4000 Hz, and 8050 Hz at 7950 Hz.
  // Gain is therefore near 1 below the limit and near 0 above it.
  const Row rows[] = {
      {48000, 1000, 0.99, 1.01},  {48000, 7000, 0.98, 1.02}, {48000, 12000, 0.0, 0.001},
      {44100, 1000, 0.99, 1.01},  {44100, 10000, 0.0, 0.001}, {24000, 3000, 0.99, 1.01},
      {24000, 9000, 0.0, 0.001},  {8000, 1000, 0.99, 1.01},  {8000, 3500, 0.98, 1.02},
      // Just above the output's Nyquist frequency, where an alias would land in the band.
      {48000, 8050, 0.0, 1e-4},   {44100, 8050, 0.0, 1e-4},  {24000, 8050, 0.0, 1e-4},
      {96000, 8050, 0.0, 1e-4},   {48000, 7300, 0.99, 1.01},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.in_hz << " Hz, tone " << row.tone_hz);
    auto resampler = FrameResampler::create(row.in_hz, 16000, 16ms);
    ASSERT_TRUE(resampler);
    CollectFrames sink;
    auto input = audio_test::tone(row.tone_hz, row.in_hz, row.in_hz, 0.5);  // one second
    for (std::size_t at = 0; at < input.size(); at += 480) {
      // The last piece may be short: 44100 samples leave 420 after 91 pushes of 480, and a longer
      // subspan would be out of range.
      resampler->push(std::span(input).subspan(at, std::min<std::size_t>(480, input.size() - at)), sink);
    }
    resampler->finish(sink);
    auto out = sink.joined();
    // The steady middle of the output, clear of the onset and the tail.
    std::span<const float> middle(out.data() + 4000, 8000);
    // A sine's RMS is its amplitude divided by the square root of 2. Undoing that and dividing by
    // the input's 0.5 gives the gain: an RMS of 0.3536 means amplitude 0.5 and gain 1.
    double gain = audio_test::rms(middle) * std::sqrt(2.0) / 0.5;
    EXPECT_GE(gain, row.min_gain);
    EXPECT_LE(gain, row.max_gain);
  }
}

}  // namespace
}  // namespace audio_toolkit::audio
