#pragma once
// The 16-band level meter of the capsule: device-rate samples in, one list of band levels
// (0…1, lowest band first) per analysed window out. Capture worker thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace audio_toolkit::audio {

class AudioVisualiser {
 public:
  // window_size: an even FFT length (256…2048 in use). Frequencies are limited to the
  // Nyquist frequency; bands are spaced quadratically between them.
  AudioVisualiser(std::uint32_t sample_rate, std::size_t window_size, std::size_t band_count,
                  float min_hz, float max_hz);
  ~AudioVisualiser();
  AudioVisualiser(AudioVisualiser&&) noexcept;
  AudioVisualiser& operator=(AudioVisualiser&&) noexcept;

  // Levels once a full window has gathered (valid until the next call); samples beyond
  // that window are dropped.
  std::optional<std::span<const float>> feed(std::span<const float> samples);
  void reset();

  // FFT bin range of each band, end exclusive.
  const std::vector<std::pair<std::size_t, std::size_t>>& bands() const { return bands_; }
  std::size_t window_size() const { return window_size_; }

 private:
  struct Plan;
  std::size_t window_size_;
  std::vector<float> window_;
  std::vector<std::pair<std::size_t, std::size_t>> bands_;
  std::vector<float> samples_;  // capacity 2N
  std::vector<float> frame_;    // N, windowed input of the transform
  std::vector<float> levels_;   // one per band
  std::unique_ptr<Plan> plan_;
};

// The meter window for a device rate: whichever of 256, 512, 1024, 2048 lies nearest to
// rate / 30 (rounded half away from zero), the smaller on a tie.
std::size_t meter_window_for(std::uint32_t sample_rate);

}  // namespace audio_toolkit::audio
