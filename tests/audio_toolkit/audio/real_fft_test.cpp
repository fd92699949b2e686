/*
 * Checks RealFft in three ways: against a direct double-precision sum, against its own zero-padded
 * overload, and by a round trip through the inverse. signal_of() gives the same pseudo-random
 * input on each run, so a failure can be repeated, and SCOPED_TRACE names the length and
 * instruction set it came from. The first three tests run on both instruction settings; the last
 * uses one length and the constructor's default, because it compares two inverse results with each
 * other.
 */
#include "audio_toolkit/audio/real_fft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace audio_toolkit::audio {
namespace {

// The lengths the resampler and the meter run, with every factor they contain (2, 3, 5,
// 7, 19), plus a large prime factor a odd device rate would bring.
constexpr std::size_t LENGTHS[] = {2,    6,    38,   342,  512,  640,  684,  864,  960,     1296,
                                   1368, 1536, 1764, 1920, 2048, 2052, 2646, 4096, 2 * 1031};

// Every check runs on each instruction set the transform is built for.
constexpr RealFft::Instructions INSTRUCTIONS[] = {RealFft::Instructions::Widest, RealFft::Instructions::Baseline};

// The leading space lets the name follow a number directly in a trace, as in "684 baseline".
const char* name_of(RealFft::Instructions instructions) {
  return instructions == RealFft::Instructions::Widest ? " widest" : " baseline";
}

struct Setup {
  std::size_t n;
  RealFft::Instructions instructions;
};

std::vector<Setup> every_setup() {
  std::vector<Setup> setups;
  for (auto instructions : INSTRUCTIONS) {
    for (std::size_t n : LENGTHS) setups.push_back({n, instructions});
  }
  return setups;
}

// A linear congruential generator seeded from the length, relying on unsigned wrap-around. The top
// 24 bits of the state fit a float exactly, so samples lie in [-0.5, 0.5) without rounding.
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
  for (auto [n, instructions] : every_setup()) {
    SCOPED_TRACE(testing::Message() << n << name_of(instructions));
    const auto x = signal_of(n);
    RealFft fft(n, instructions);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
    fft.forward(x.data(), re.data(), im.data());
    // Bins of a noise-like signal grow with the square root of the length, so the error is judged
    // against that: at 4096 samples the limit is 64 * 1e-5.
    double worst = 0.0, scale = std::sqrt(static_cast<double>(n));
    for (std::size_t k = 0; k <= n / 2; ++k) {
      double want_re = 0.0, want_im = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        // Reducing k * t modulo n keeps the angle within one turn, so the reference doesn't lose
        // precision at large arguments.
        double phase = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
        want_re += x[t] * std::cos(phase);
        want_im += x[t] * std::sin(phase);
      }
      worst = std::max({worst, std::abs(re[k] - want_re), std::abs(im[k] - want_im)});
    }
    EXPECT_LT(worst / scale, 1e-5);
  }
}

// The resampler's blocks end in zeros and it reads only the bins below its cut-off;
// the meter reads only the bins of its bands.
TEST(RealFftTest, ZeroPaddedForwardMatchesTheFullTransformOnTheWantedBins) {
  // count is how many leading samples may be non-zero and bins how many outputs are compared. The
  // rows include no padding (2048 of 2048), all bins (343 of 684) and no input at all (0 of 6).
  struct Case {
    std::size_t n, count, bins;
  };
  constexpr Case CASES[] = {{2052, 1026, 343},  {684, 342, 343},   {2646, 1323, 481}, {2048, 2048, 171},
                            {1536, 1026, 257},  {1764, 1323, 321}, {1296, 1026, 433}, {1920, 1026, 161},
                            {4096, 2048, 1025}, {960, 7, 2},       {38, 19, 20},      {6, 0, 4}};
  for (auto instructions : INSTRUCTIONS) {
    for (auto [n, count, bins] : CASES) {
      SCOPED_TRACE(testing::Message() << n << " " << count << " " << bins << name_of(instructions));
      auto x = signal_of(n);
      std::fill(x.begin() + static_cast<std::ptrdiff_t>(count), x.end(), 0.0f);
      RealFft fft(n, instructions);
      std::vector<float> re(n / 2 + 1), im(n / 2 + 1), want_re(n / 2 + 1), want_im(n / 2 + 1);
      fft.forward(x.data(), want_re.data(), want_im.data());
      // Whatever follows the zeros must not be read.
      std::fill(x.begin() + static_cast<std::ptrdiff_t>(count), x.end(), 1e6f);
      // Nor may what the full transform or an inverse one left behind leak into a padded one.
      std::vector<float> back(n);
      // Round 0 follows a full forward, round 1 a padded one, and round 2 the inverse run at the
      // end of round 1, so each kind of leftover state is tried.
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fft.forward(x.data(), count, re.data(), im.data(), bins);
        for (std::size_t k = 0; k < bins; ++k) {
          EXPECT_NEAR(re[k], want_re[k], 1e-5 * std::sqrt(static_cast<double>(n))) << "bin " << k;
          EXPECT_NEAR(im[k], want_im[k], 1e-5 * std::sqrt(static_cast<double>(n))) << "bin " << k;
        }
        if (round == 1) fft.inverse(want_re.data(), want_im.data(), back.data());
      }
    }
  }
}

TEST(RealFftTest, InverseUndoesForwardScaledByTheLength) {
  for (auto [n, instructions] : every_setup()) {
    SCOPED_TRACE(testing::Message() << n << name_of(instructions));
    const auto x = signal_of(n);
    RealFft fft(n, instructions);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1), back(n);
    fft.forward(x.data(), re.data(), im.data());
    fft.inverse(re.data(), im.data(), back.data());
    double worst = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      // The inverse doesn't normalise: the round trip returns n times the input, hence the
      // division.
      worst = std::max(worst, std::abs(back[t] / static_cast<double>(n) - x[t]));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(RealFftTest, InverseIgnoresImaginaryPartsOfTheEdgeBins) {
  constexpr std::size_t N = 684;
  const auto x = signal_of(N);
  RealFft fft(N);
  std::vector<float> re(N / 2 + 1), im(N / 2 + 1), clean(N), noisy(N);
  fft.forward(x.data(), re.data(), im.data());
  fft.inverse(re.data(), im.data(), clean.data());
  // Bins 0 and N / 2 of a real signal have no imaginary part. Only these two values change between
  // the inverse calls, so the outputs must match exactly, not just closely.
  im[0] = 3.0f;
  im[N / 2] = -2.0f;
  fft.inverse(re.data(), im.data(), noisy.data());
  EXPECT_EQ(clean, noisy);
}

}  // namespace
}  // namespace audio_toolkit::audio
