#pragma once
// Test signals and measurements for the audio frame path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "audio_toolkit/audio/frame_resampler.hpp"

namespace audio_test {

inline std::vector<float> tone(double hz, std::uint32_t rate, std::size_t samples, double amplitude = 0.5,
                               std::size_t offset = 0) {
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                     static_cast<double>(i + offset) / rate));
  }
  return out;
}

// A linear sweep from `from_hz` to `to_hz` over the whole length: every band of the
// resampler sees signal, and no two channels built from it cancel.
inline std::vector<float> chirp(double from_hz, double to_hz, std::uint32_t rate, std::size_t samples,
                                double amplitude = 0.5) {
  std::vector<float> out(samples);
  const double seconds = static_cast<double>(samples) / rate;
  const double sweep = (to_hz - from_hz) / seconds;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    out[i] = static_cast<float>(amplitude *
                                std::sin(2.0 * std::numbers::pi * (from_hz * t + 0.5 * sweep * t * t)));
  }
  return out;
}

inline double rms(std::span<const float> x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Amplitude of the `hz` component (single-bin DFT over the span).
inline double amplitude_at(std::span<const float> x, double hz, std::uint32_t rate) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(phase);
    im += x[i] * std::sin(phase);
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size());
}

// The strongest frequency among whole-hertz candidates from lo to hi in steps.
inline double dominant_frequency(std::span<const float> x, std::uint32_t rate, double lo, double hi,
                                 double step) {
  double best = lo, best_amp = -1.0;
  for (double f = lo; f <= hi; f += step) {
    double a = amplitude_at(x, f, rate);
    if (a > best_amp) best_amp = a, best = f;
  }
  return best;
}

struct CollectFrames final : audio_toolkit::audio::FrameSink {
  std::vector<std::vector<float>> frames;
  void on_frame(std::span<const float> frame) override { frames.emplace_back(frame.begin(), frame.end()); }
  std::vector<float> joined() const {
    std::vector<float> all;
    for (auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
  }
};

}  // namespace audio_test
