/*
 * Decides frame by frame whether audio holds speech. An energy scorer turns loudness above a
 * tracked noise floor into a probability, the threshold detector validates a frame and turns its
 * score into yes or no, and the smoothing detector wraps another detector and withholds frames
 * until speech has lasted long enough. Floor, ring and counters carry over between calls, so
 * frames have to arrive in order.
 */
#include "audio_toolkit/audio/vad.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "audio_toolkit/audio/error_codes.hpp"

namespace audio_toolkit::audio {

// Runs a full push_frame and so advances the detector's state; calling both for one frame would
// count it twice.
utils::Result<bool> VoiceActivityDetector::is_voice(std::span<const float> frame) {
  auto outcome = push_frame(frame);
  if (!outcome) return std::unexpected(outcome.error());
  return outcome->speech;
}

namespace {
// Below this a frame is silence whatever the floor says.
constexpr double ABSOLUTE_FLOOR_DB = -55.0;
// Decibels above the floor at which the probability reaches one half, and the softness.
constexpr double SPEECH_MARGIN_DB = 9.0;
constexpr double SLOPE_DB = 2.0;
// Rise of the floor per loud frame (about 3 dB a second at 16 ms frames).
constexpr double FLOOR_RISE_DB = 0.05;
}  // namespace

float EnergyScorer::score(std::span<const float> frame) {
  double energy = 0.0;
  for (float x : frame) energy += static_cast<double>(x) * x;
  energy /= static_cast<double>(std::max<std::size_t>(frame.size(), 1));
  const double db = 10.0 * std::log10(energy + 1e-10);
  // The floor drops at once to a quieter frame but climbs only 0.05 dB on others, so regaining 1
  // dB takes 20 frames. Silent frames move it too, since the silence return comes later.
  if (!floor_db_ || db < *floor_db_) {
    floor_db_ = db;
  } else {
    *floor_db_ += FLOOR_RISE_DB;
  }
  if (db < ABSOLUTE_FLOOR_DB) return 0.0f;
  // The floor counts as at least −64 dB here. After digital silence (−100 dB), a −55 dB frame gets
  // an SNR of 9 and scores 0.5; a −50 dB frame gets 14 and about 0.92.
  const double snr = db - std::max(*floor_db_, ABSOLUTE_FLOOR_DB - SPEECH_MARGIN_DB);
  return static_cast<float>(1.0 / (1.0 + std::exp(-(snr - SPEECH_MARGIN_DB) / SLOPE_DB)));
}

ThresholdVad::ThresholdVad(float threshold, std::unique_ptr<VoiceScorer> scorer)
    : scorer_(std::move(scorer)), scratch_(FRAME_SAMPLES), threshold_(threshold) {}

utils::Result<VadOutcome> ThresholdVad::push_frame(std::span<const float> frame) {
  if (frame.size() != FRAME_SAMPLES) {
    return utils::fail(INVALID_FRAME, fmt::format("expected {} samples, got {}", FRAME_SAMPLES, frame.size()));
  }
  // NaN fails every ordered comparison, so it has to be refused before the range check and the
  // scorer.
  if (!std::all_of(frame.begin(), frame.end(), [](float x) { return std::isfinite(x); })) {
    return utils::fail(INVALID_FRAME, "detector input contained a non-finite sample");
  }
  std::span<const float> scored = frame;
  if (!std::all_of(frame.begin(), frame.end(), [](float x) { return x >= -1.0f && x <= 1.0f; })) {
    std::transform(frame.begin(), frame.end(), scratch_.begin(),
                   [](float x) { return std::clamp(x, -1.0f, 1.0f); });
    scored = scratch_;
  }
  // Clamping affects only the score: the outcome carries the caller's own samples. A score equal
  // to the threshold is speech.
  if (scorer_->score(scored) >= threshold_) return VadOutcome{true, frame};
  return VadOutcome{false, {}};
}

SmoothedVad::SmoothedVad(std::unique_ptr<VoiceActivityDetector> inner, std::size_t prefill_frames,
                         std::size_t hangover_frames, std::size_t onset_frames)
    : inner_(std::move(inner)),
      prefill_frames_(prefill_frames),
      hangover_frames_(hangover_frames),
      onset_frames_(onset_frames) {}

utils::Result<VadOutcome> SmoothedVad::push_frame(std::span<const float> frame) {
  // The oldest entry's storage is reused for the newest frame once the ring is full.
  std::vector<float> storage;
  if (ring_.size() >= prefill_frames_ + 1) {
    storage = std::move(ring_.front().samples);
    ring_.pop_front();
  }
  storage.assign(frame.begin(), frame.end());
  ring_.push_back({std::move(storage), false, false});

  // The frame is already in the ring, so after an error it stays there as unvoiced and withheld,
  // and the counters do not move.
  auto voiced = inner_->is_voice(frame);
  if (!voiced) return std::unexpected(voiced.error());
  ring_.back().voiced = *voiced;

  if (in_speech_) {
    if (*voiced) {
      hangover_counter_ = hangover_frames_;
    } else if (hangover_counter_ == 0) {
      // With hangover_frames_ at 2, two unvoiced frames still pass as speech and the third ends it
      // here.
      in_speech_ = false;
      return VadOutcome{false, {}};
    } else {
      --hangover_counter_;
    }
    ring_.back().emitted = true;
    return VadOutcome{true, frame};
  }
  if (!*voiced) {
    onset_counter_ = 0;
    return VadOutcome{false, {}};
  }
  if (++onset_counter_ < onset_frames_) return VadOutcome{false, {}};
  in_speech_ = true;
  hangover_counter_ = hangover_frames_;
  onset_counter_ = 0;
  // Takes the whole ring, oldest first and ending with the current frame: a full ring with a
  // prefill of 4 gives five frames at once. The returned span points into out_, so it lasts only
  // until the next onset or reset.
  out_.clear();
  for (auto& entry : ring_) {
    out_.insert(out_.end(), entry.samples.begin(), entry.samples.end());
    entry.emitted = true;
  }
  return VadOutcome{true, out_};
}

std::optional<VadTailReport> SmoothedVad::tail_report() const {
  VadTailReport report;
  // Walks back from the newest frame and stops at the first one already passed on, so only the
  // withheld tail is counted.
  for (auto it = ring_.rbegin(); it != ring_.rend() && !it->emitted; ++it) {
    ++report.withheld_frames;
    if (it->voiced) ++report.withheld_voiced;
  }
  report.onset_counter = onset_counter_;
  report.hangover_counter = hangover_counter_;
  report.in_speech = in_speech_;
  return report;
}

void SmoothedVad::reset() {
  inner_->reset();
  ring_.clear();
  out_.clear();
  hangover_counter_ = 0;
  onset_counter_ = 0;
  in_speech_ = false;
}

}  // namespace audio_toolkit::audio
