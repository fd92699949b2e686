#pragma once
// Voice-activity detection on 16 kHz frames. ThresholdVad scores each 256-sample frame
// with a small energy scorer; SmoothedVad turns raw verdicts into stable speech segments
// (onset after several voiced frames with the buffered pre-roll handed out at once,
// hangover after the last voiced frame). Detectors have no locks: the recorder keeps its
// detector behind a mutex.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "utils/error.hpp"

namespace audio_toolkit::audio {

struct VadOutcome {
  bool speech = false;
  // For speech: what to pass on (the frame, or at an onset the whole pre-roll); valid
  // until the next call on the same detector. Empty for noise.
  std::span<const float> samples;
};

struct VadTailReport {
  std::uint64_t withheld_frames = 0;
  std::uint64_t withheld_voiced = 0;
  std::uint64_t onset_counter = 0;
  std::uint64_t hangover_counter = 0;
  bool in_speech = false;
  bool operator==(const VadTailReport&) const = default;
};

class VoiceActivityDetector {
 public:
  virtual ~VoiceActivityDetector() = default;
  [[nodiscard]] virtual utils::Result<VadOutcome> push_frame(std::span<const float> frame) = 0;
  virtual std::size_t frame_samples() const = 0;
  [[nodiscard]] virtual utils::Result<bool> is_voice(std::span<const float> frame);
  virtual void set_hangover(std::size_t frames) { (void)frames; }
  virtual std::optional<VadTailReport> tail_report() const { return std::nullopt; }
  virtual void reset() = 0;
};

// Speech probability (0…1) of 256-sample frames of 16 kHz audio in −1…1, with history.
class VoiceScorer {
 public:
  virtual ~VoiceScorer() = default;
  virtual float score(std::span<const float> frame) = 0;
  virtual void reset() = 0;
};

// Frame energy against a tracked noise floor: the floor follows quiet frames at once and
// rises slowly through loud ones, so steady noise fades out and speech stands above it.
class EnergyScorer final : public VoiceScorer {
 public:
  float score(std::span<const float> frame) override;
  void reset() override { floor_db_.reset(); }

 private:
  std::optional<double> floor_db_;
};

class ThresholdVad final : public VoiceActivityDetector {
 public:
  static constexpr std::size_t FRAME_SAMPLES = 256;
  explicit ThresholdVad(float threshold,
                        std::unique_ptr<VoiceScorer> scorer = std::make_unique<EnergyScorer>());
  utils::Result<VadOutcome> push_frame(std::span<const float> frame) override;
  std::size_t frame_samples() const override { return FRAME_SAMPLES; }
  void reset() override { scorer_->reset(); }

 private:
  std::unique_ptr<VoiceScorer> scorer_;
  std::vector<float> scratch_;
  float threshold_;
};

class SmoothedVad final : public VoiceActivityDetector {
 public:
  SmoothedVad(std::unique_ptr<VoiceActivityDetector> inner, std::size_t prefill_frames,
              std::size_t hangover_frames, std::size_t onset_frames);
  utils::Result<VadOutcome> push_frame(std::span<const float> frame) override;
  std::size_t frame_samples() const override { return inner_->frame_samples(); }
  void set_hangover(std::size_t frames) override { hangover_frames_ = frames; }
  std::optional<VadTailReport> tail_report() const override;
  void reset() override;

 private:
  struct BufferedFrame {
    std::vector<float> samples;
    bool voiced = false;
    bool emitted = false;
  };
  std::deque<BufferedFrame> ring_;
  std::vector<float> out_;
  std::unique_ptr<VoiceActivityDetector> inner_;
  std::size_t prefill_frames_;
  std::size_t hangover_frames_;
  std::size_t onset_frames_;
  std::size_t hangover_counter_ = 0;
  std::size_t onset_counter_ = 0;
  bool in_speech_ = false;
};

}  // namespace audio_toolkit::audio
