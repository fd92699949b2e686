/*
 * Cuts a sample stream into equal frames, changing its rate on the way when the two rates differ.
 * Samples gather into engine chunks, pass through the engine, and the result fills a pending frame
 * that goes to the sink once full. With equal rates the first two steps are skipped. Running
 * totals of input and output tell the final flush how much of the engine's delayed tail to
 * release. After that flush, a new stream needs a reset first, since the totals and the engine's
 * history remain.
 */
#include "audio_toolkit/audio/frame_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/error_codes.hpp"

namespace audio_toolkit::audio {

namespace {

// Zero-input passes allowed to reach the delay target at finish.
constexpr int MAX_TAIL_PASSES = 8;

// Rounds to the nearest sample: 30 ms at 16000 Hz gives 480, while 20 µs gives 0.32 and so 0,
// which create() rejects.
std::size_t frame_length(std::uint32_t out_hz, std::chrono::nanoseconds duration) {
  double seconds = static_cast<double>(duration.count()) / 1e9;
  double exact = std::round(static_cast<double>(out_hz) * seconds);
  if (!(exact > 0.0)) return 0;
  // Converting a double beyond size_t's range is undefined, so the limit is tested before the
  // cast.
  if (exact >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(exact);
}

}  // namespace

utils::Result<FrameResampler> FrameResampler::create(std::uint32_t in_hz, std::uint32_t out_hz,
                                                     std::chrono::nanoseconds frame_duration) {
  std::size_t frame = frame_length(out_hz, frame_duration);
  if (frame == 0) return utils::fail(utils::INVALID, "frame duration too short");
  // A zero input rate must stop here, because design_resampler would divide by a zero unit_in.
  if (in_hz != out_hz && (in_hz == 0 || out_hz == 0)) {
    return utils::fail(utils::INVALID, "Failed to create resampler");
  }
  return FrameResampler(in_hz, out_hz, frame);
}

FrameResampler::FrameResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t frame_samples)
    : in_hz_(in_hz), out_hz_(out_hz), frame_samples_(frame_samples) {
  in_buf_.reserve(CHUNK_IN);
  pending_.reserve(frame_samples_);
  if (in_hz != out_hz) engine_.emplace(in_hz, out_hz, CHUNK_IN);
}

void FrameResampler::emit(std::span<const float> samples, FrameSink& sink) {
  while (!samples.empty()) {
    // The pending frame is never full at this point, as a full one is cleared below, so each pass
    // takes at least one sample.
    std::size_t take = std::min(samples.size(), frame_samples_ - pending_.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (pending_.size() == frame_samples_) {
      sink.on_frame(pending_);
      pending_.clear();
    }
  }
}

// `keep` caps the output passed on, so finish() can cut the last block short; out_total_ counts
// only what was kept.
void FrameResampler::run_engine(std::span<const float> chunk, std::size_t keep, FrameSink& sink) {
  std::span<const float> out = engine_->process(chunk);
  out = out.first(std::min(out.size(), keep));
  out_total_ += out.size();
  emit(out, sink);
}

void FrameResampler::push(std::span<const float> samples, FrameSink& sink) {
  if (!engine_) {
    emit(samples, sink);
    return;
  }
  in_total_ += samples.size();
  while (!samples.empty()) {
    // Whole chunks go to the engine straight from the caller's samples; only a part chunk
    // waits here.
    if (in_buf_.empty() && samples.size() >= CHUNK_IN) {
      run_engine(samples.first(CHUNK_IN), std::numeric_limits<std::size_t>::max(), sink);
      samples = samples.subspan(CHUNK_IN);
      continue;
    }
    std::size_t take = std::min(samples.size(), CHUNK_IN - in_buf_.size());
    in_buf_.insert(in_buf_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (in_buf_.size() == CHUNK_IN) {
      run_engine(in_buf_, std::numeric_limits<std::size_t>::max(), sink);
      in_buf_.clear();
    }
  }
}

void FrameResampler::finish(FrameSink& sink) {
  if (engine_) {
    if (!in_buf_.empty()) {
      run_engine(in_buf_, std::numeric_limits<std::size_t>::max(), sink);
      in_buf_.clear();
    }
    if (in_total_ != 0) {
      // One second from 48000 to 16000 Hz has block_out 342, so the target is 171 + 16000 = 16171.
      // With 15732 samples out after the partial chunk, the first silent pass adds 342 and the
      // second is cut to 97.
      const std::uint64_t target = engine_->output_delay() + in_total_ * out_hz_ / in_hz_;
      for (int pass = 0; pass < MAX_TAIL_PASSES && out_total_ < target; ++pass) {
        run_engine({}, static_cast<std::size_t>(target - out_total_), sink);
      }
    }
  }
  if (!pending_.empty()) {
    pending_.resize(frame_samples_, 0.0f);
    sink.on_frame(pending_);
    pending_.clear();
  }
}

void FrameResampler::reset() {
  in_buf_.clear();
  pending_.clear();
  in_total_ = 0;
  out_total_ = 0;
  if (engine_) engine_->reset();
}

}  // namespace audio_toolkit::audio
