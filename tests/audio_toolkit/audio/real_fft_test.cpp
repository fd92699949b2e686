#include "audio_toolkit/audio/real_fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace audio_toolkit::audio {
namespace {

// The lengths the resampler and the meter run, with every factor they contain (2, 3, 5,
// 7, 19), plus a large prime factor a odd device rate would bring.
constexpr std::size_t LENGTHS[] = {2, 6, 38, 342, 512, 684, 960, 1368, 2048, 2052, 2646, 4096, 2 * 1031};

std::vector<float> signal_of(std::size_t n) {
  std::vector<float> x(n);
  std::uint32_t state = static_cast<std::uint32_t>(n) * 2654435761u;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
  }
  return x;
}

TEST(RealFftTest, ForwardMatchesTheDirectTransform) {
  for (std::size_t n : LENGTHS) {
    SCOPED_TRACE(n);
    const auto x = signal_of(n);
    RealFft fft(n);
    std::vector<float> bins(n + 2);
    fft.forward(x.data(), bins.data());
    double worst = 0.0, scale = std::sqrt(static_cast<double>(n));
    for (std::size_t k = 0; k <= n / 2; ++k) {
      double re = 0.0, im = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        double phase = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
        re += x[t] * std::cos(phase);
        im += x[t] * std::sin(phase);
      }
      worst = std::max({worst, std::abs(bins[2 * k] - re), std::abs(bins[2 * k + 1] - im)});
    }
    EXPECT_LT(worst / scale, 1e-5);
  }
}

TEST(RealFftTest, InverseUndoesForwardScaledByTheLength) {
  for (std::size_t n : LENGTHS) {
    SCOPED_TRACE(n);
    const auto x = signal_of(n);
    RealFft fft(n);
    std::vector<float> bins(n + 2), back(n);
    fft.forward(x.data(), bins.data());
    fft.inverse(bins.data(), back.data());
    double worst = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      worst = std::max(worst, std::abs(back[t] / static_cast<double>(n) - x[t]));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(RealFftTest, InverseIgnoresImaginaryPartsOfTheEdgeBins) {
  constexpr std::size_t N = 684;
  const auto x = signal_of(N);
  RealFft fft(N);
  std::vector<float> bins(N + 2), clean(N), noisy(N);
  fft.forward(x.data(), bins.data());
  fft.inverse(bins.data(), clean.data());
  bins[1] = 3.0f;
  bins[N + 1] = -2.0f;
  fft.inverse(bins.data(), noisy.data());
  EXPECT_EQ(clean, noisy);
}

}  // namespace
}  // namespace audio_toolkit::audio
