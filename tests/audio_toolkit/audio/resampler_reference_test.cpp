// The engine's own transforms and overlap-add, held against the same design run on kissfft
// at every rate the capture path meets (short transforms with a shifted filter, and two
// blocks' length), through whole chunks, a reset, a partial chunk and the silent flush
// chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_toolkit/audio/fft_resampler.hpp"
#include "audio_toolkit/audio/frame_resampler.hpp"
#include "kiss_reference_resampler.hpp"
#include "signals.hpp"

namespace audio_toolkit::audio {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t CHUNK = 1024;
constexpr double TOLERANCE = 1e-5;

// Sweep plus a rough, noise-like second voice so that every bin carries energy.
std::vector<float> test_signal(std::uint32_t rate, std::size_t samples) {
  auto out = audio_test::chirp(40.0, 0.49 * rate, rate, samples, 0.6);
  std::uint32_t state = 12345;
  for (float& x : out) {
    state = state * 1664525u + 1013904223u;
    x += 0.3f * (static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f);
  }
  return out;
}

double worst_difference(std::span<const float> got, std::span<const float> want) {
  double worst = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(got[i]) - want[i]));
  }
  return worst;
}

TEST(ResamplerReferenceTest, OutputsMatchTheKissfftImplementationAtEveryRate) {
  for (std::uint32_t in_hz : {8000u, 24000u, 44100u, 48000u, 96000u, 192000u}) {
    SCOPED_TRACE(in_hz);
    FftResampler engine(in_hz, 16000, CHUNK);
    audio_test::KissReferenceResampler reference(in_hz, 16000, CHUNK);
    const auto input = test_signal(in_hz, 40 * CHUNK + 300);

    // A recording of whole chunks, a reset, then one that ends on a partial chunk and is
    // flushed with silent chunks, as a stop does.
    std::vector<std::span<const float>> calls;
    std::span<const float> all(input);
    for (std::size_t at = 0; at < 20 * CHUNK; at += CHUNK) calls.push_back(all.subspan(at, CHUNK));
    calls.push_back({});  // marks the reset
    for (std::size_t at = 20 * CHUNK; at < 40 * CHUNK; at += CHUNK) calls.push_back(all.subspan(at, CHUNK));
    calls.push_back(all.subspan(40 * CHUNK));
    for (int i = 0; i < 3; ++i) calls.push_back(all.subspan(0, 0));

    std::size_t compared = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (i == 20) {
        engine.reset();
        reference.reset();
        continue;
      }
      auto want = reference.process(calls[i]);
      auto got = engine.process(calls[i]);
      ASSERT_EQ(got.size(), want.size()) << "call " << i;
      EXPECT_LE(worst_difference(got, want), TOLERANCE) << "call " << i;
      compared += got.size();
    }
    EXPECT_GT(compared, 40u * CHUNK * 16000 / in_hz);
  }
}

TEST(ResamplerReferenceTest, SixteenKilohertzPassesThroughUnchanged) {
  auto resampler = FrameResampler::create(16000, 16000, 16ms);
  ASSERT_TRUE(resampler);
  const auto input = test_signal(16000, 5000);
  audio_test::CollectFrames sink;
  resampler->push(input, sink);
  resampler->finish(sink);
  auto out = sink.joined();
  ASSERT_EQ(out.size(), 20u * 256);
  EXPECT_EQ(worst_difference(std::span(out).first(input.size()), input), 0.0);
  EXPECT_TRUE(std::all_of(out.begin() + 5000, out.end(), [](float x) { return x == 0.0f; }));
}

}  // namespace
}  // namespace audio_toolkit::audio
