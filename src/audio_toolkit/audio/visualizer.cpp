/*
 * Turns blocks of samples into one smoothed level between 0 and 1 per frequency band. The
 * constructor fixes the Hann window, the bin range of each band and the work buffers. feed()
 * gathers one window, removes its mean, applies the window, transforms it and averages the power
 * in each band before level_of() maps it to a level. The buffers are members reused by later
 * calls, so the returned span points at storage that the next full window overwrites.
 */
#include "audio_toolkit/audio/visualizer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio_toolkit/audio/real_fft.hpp"

namespace audio_toolkit::audio {

namespace {

// Compared with the raw power before the division by n², so the logarithm never sees zero;
// SILENT_DB lies below FLOOR_DB and therefore ends up as level 0.
constexpr double SILENT_POWER = 1e-12;
constexpr double SILENT_DB = -80.0;
constexpr double FLOOR_DB = -68.0;
constexpr double RANGE_DB = 38.0;

float level_of(double power, std::size_t n) {
  // 20·log10(√power / n), through the natural logarithm, which the C library computes
  // several times faster than log10.
  const double size = static_cast<double>(n);
  // With n = 512 and power 26.2144 the ratio is 1e-4, so db is -40, the level is 28 / 38 = 0.74,
  // and the curve below lifts it to about 0.97.
  double db = power > SILENT_POWER ? (10.0 / std::numbers::ln10) * std::log(power / (size * size)) : SILENT_DB;
  double level = std::clamp((db + -FLOOR_DB) / RANGE_DB, 0.0, 1.0);
  // The gain can push the value past 1 (a level of 1 gives about 1.2), hence the second clamp;
  // everything above roughly -38.8 dB shows as full.
  level = std::pow(1.3 * level, 0.7);
  return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

// The window's samples less their mean, times the window.
[[gnu::always_inline]] inline void window_frame(const float* __restrict in, const float* __restrict window,
                                                float* __restrict frame, std::size_t n) {
  // Eight running sums instead of one chain of dependent additions, so the sum vectorises;
  // in double precision the order makes no difference a float mean could show.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 += in[i], s1 += in[i + 1], s2 += in[i + 2], s3 += in[i + 3];
    s4 += in[i + 4], s5 += in[i + 5], s6 += in[i + 6], s7 += in[i + 7];
  }
  double sum = ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
  // Adds the up to seven samples left over when n is not a multiple of eight.
  for (; i < n; ++i) sum += in[i];
  const float mean = static_cast<float>(sum / static_cast<double>(n));
  for (i = 0; i < n; ++i) frame[i] = (in[i] - mean) * window[i];
}

// The same with 8-wide vectors where the CPU has them (no FMA, so both give the same values).
[[gnu::target("avx2")]] void window_frame_avx2(const float* in, const float* window, float* frame, std::size_t n) {
  // window_frame is forced inline so that its body is compiled here under the avx2 target; an
  // ordinary call would run the baseline code.
  window_frame(in, window, frame, n);
}

}  // namespace

struct AudioVisualiser::Plan {
  RealFft fft;
  std::vector<float> re, im;  // N/2 + 1 bins
  std::size_t bins = 0;       // the bins any band reads
};

AudioVisualiser::AudioVisualiser(std::uint32_t sample_rate, std::size_t window_size,
                                 std::size_t band_count, float min_hz, float max_hz)
    : window_size_(window_size),
      plan_(std::make_unique<Plan>(Plan{RealFft(window_size), std::vector<float>(window_size / 2 + 1),
                                        std::vector<float>(window_size / 2 + 1)})) {
  const std::size_t n = window_size_;
  window_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Dividing by n rather than n - 1 gives the periodic Hann window: 0 at the first sample and 1
    // at n / 2.
    window_[i] = static_cast<float>(
        0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n))));
  }
  samples_.reserve(2 * n);
  frame_.resize(n);
  levels_.resize(band_count);

  const float rate = static_cast<float>(sample_rate);
  const float lo = std::min(min_hz, rate * 0.5f);
  const float hi = std::min(max_hz, rate * 0.5f);
  const float span = hi - lo;
  const std::size_t half = n / 2;
  // Truncates to the bin below; negative values become 0 first, because converting them to an
  // unsigned type is undefined.
  auto bin_of = [&](float f) {
    float b = f * static_cast<float>(n) / rate;
    return b > 0.0f ? static_cast<std::size_t>(b) : std::size_t{0};
  };
  for (std::size_t j = 0; j < band_count; ++j) {
    float t0 = static_cast<float>(j) / static_cast<float>(band_count);
    float t1 = static_cast<float>(j + 1) / static_cast<float>(band_count);
    std::size_t b0 = bin_of(lo + span * t0 * t0);
    std::size_t b1 = bin_of(lo + span * t1 * t1);
    // At 48000 Hz with n = 2048, 16 bands and limits of 400 and 4000 Hz, the first band's edges
    // are 400 and 414 Hz, both in bin 17, so its end is raised to 18 and it still reads one bin. A
    // band starting at n / 2 becomes empty, and feed() skips it.
    bands_.emplace_back(std::min(b0, half), std::min(std::max(b1, b0 + 1), half));
    plan_->bins = std::max(plan_->bins, bands_.back().second);
  }
}

// Defaulted here, not in the header, because unique_ptr needs the complete Plan to destroy it.
AudioVisualiser::~AudioVisualiser() = default;
AudioVisualiser::AudioVisualiser(AudioVisualiser&&) noexcept = default;
AudioVisualiser& AudioVisualiser::operator=(AudioVisualiser&&) noexcept = default;

std::optional<std::span<const float>> AudioVisualiser::feed(std::span<const float> samples) {
  const std::size_t n = window_size_;
  const float* __restrict in = samples.data();
  // A call that brings a whole window with nothing waiting is analysed where it lies.
  if (!samples_.empty() || samples.size() < n) {
    // Only the first window of what arrives matters, so never store more than that.
    std::size_t room = n > samples_.size() ? n - samples_.size() : 0;
    // With n = 512, 300 samples waiting and 400 arriving, 212 are appended and 188 dropped.
    samples_.insert(samples_.end(), samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(std::min(room, samples.size())));
    if (samples_.size() < n) return std::nullopt;
    in = samples_.data();
  }

  if (__builtin_cpu_supports("avx2")) {
    window_frame_avx2(in, window_.data(), frame_.data(), n);
  } else {
    window_frame(in, window_.data(), frame_.data(), n);
  }
  plan_->fft.forward(frame_.data(), n, plan_->re.data(), plan_->im.data(), plan_->bins);

  std::vector<float>& levels = levels_;
  std::fill(levels.begin(), levels.end(), 0.0f);
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    auto [start, end] = bands_[b];
    if (start >= end || end > n / 2) continue;
    double power = 0.0;
    for (std::size_t k = start; k < end; ++k) {
      const double re = plan_->re[k], im = plan_->im[k];
      power += re * re + im * im;
    }
    // Dividing by the bin count keeps wide bands from reading louder just because they sum more
    // bins.
    levels[b] = level_of(power / static_cast<double>(end - start), n);
  }
  if (levels.size() >= 3) {
    for (std::size_t k = 1; k + 1 < levels.size(); ++k) {
      // Works in place, so levels[k - 1] is already smoothed: 0, 1, 0, 0 becomes 0, 0.7, 0.105, 0.
      // The weights add up to 1, which keeps the result in range, and the two outer bands stay as
      // they are.
      levels[k] = 0.15f * levels[k - 1] + 0.7f * levels[k] + 0.15f * levels[k + 1];
    }
  }
  samples_.clear();
  return std::span<const float>(levels);
}

void AudioVisualiser::reset() { samples_.clear(); }

std::size_t meter_window_for(std::uint32_t sample_rate) {
  static constexpr std::array<std::size_t, 4> SIZES = {256, 512, 1024, 2048};
  const auto target = static_cast<std::int64_t>(std::llround(static_cast<double>(sample_rate) / 30.0));
  std::size_t best = SIZES[0];
  for (std::size_t size : SIZES) {
    auto d = std::llabs(static_cast<std::int64_t>(size) - target);
    auto best_d = std::llabs(static_cast<std::int64_t>(best) - target);
    // The strict comparison keeps the smaller size on a tie: 11520 Hz gives a target of 384, which
    // is 128 away from both 256 and 512, so 256 stays.
    if (d < best_d) best = size;
  }
  return best;
}

}  // namespace audio_toolkit::audio
