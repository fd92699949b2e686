#pragma once
// Device-rate mono samples in, fixed-size frames at the output rate out. With equal rates
// the samples are only cut into frames; otherwise they go through an FftResampler in
// chunks of 1024. Lives on the capture worker's thread; no locks, and no allocation after
// construction.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio_toolkit/audio/fft_resampler.hpp"
#include "utils/error.hpp"

namespace audio_toolkit::audio {

// Receives each finished frame; the view is valid only during the call.
class FrameSink {
 public:
  virtual void on_frame(std::span<const float> frame) = 0;

 protected:
  ~FrameSink() = default;
};

class FrameResampler {
 public:
  static constexpr std::size_t CHUNK_IN = 1024;

  // Fails with "frame duration too short" when the duration gives no output sample, and
  // "Failed to create resampler" for a zero rate (when the rates differ).
  static utils::Result<FrameResampler> create(std::uint32_t in_hz, std::uint32_t out_hz,
                                              std::chrono::nanoseconds frame_duration);

  void push(std::span<const float> samples, FrameSink& sink);
  // Flushes the partial chunk and the resampler's delay line, then emits a last partial
  // frame padded with zeros.
  void finish(FrameSink& sink);
  void reset();

  std::size_t frame_samples() const { return frame_samples_; }
  bool resampling() const { return engine_.has_value(); }
  std::size_t output_delay() const { return engine_ ? engine_->output_delay() : 0; }
  const FftResampler* engine() const { return engine_ ? &*engine_ : nullptr; }

 private:
  FrameResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t frame_samples);
  void emit(std::span<const float> samples, FrameSink& sink);
  void run_engine(std::span<const float> chunk, std::size_t keep, FrameSink& sink);

  std::uint64_t in_hz_;
  std::uint64_t out_hz_;
  std::size_t frame_samples_;
  std::vector<float> in_buf_;   // capacity CHUNK_IN
  std::vector<float> pending_;  // capacity frame_samples_
  std::optional<FftResampler> engine_;
  std::uint64_t in_total_ = 0;
  std::uint64_t out_total_ = 0;
};

}  // namespace audio_toolkit::audio
