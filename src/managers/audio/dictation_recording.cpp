/*
 * Adapts AudioRecordingManager to the interface the dictation actions call. Each recording call
 * fetches the manager through the supplied function and forwards to it, so the adapter can be
 * built before the manager exists and keeps no reference to it between calls. Sounds do not pass
 * through the manager but go straight to the feedback functions.
 */
#include "managers/audio/dictation_recording.hpp"

#include <string>
#include <utility>

#include "managers/audio/recording_manager.hpp"
#include "utils/check.hpp"

namespace managers::audio {

namespace {

class ManagerRecording final : public actions::RecordingManager {
 public:
  ManagerRecording(std::function<std::shared_ptr<AudioRecordingManager>()> manager, audio_feedback::SoundDeps sounds)
      : manager_(std::move(manager)), sounds_(std::move(sounds)) {}

  std::expected<actions::RecordingStarted, audio_toolkit::audio::CaptureError> try_start_recording(
      const std::string& binding_id) override {
    auto started = manager()->try_start_recording(binding_id);
    if (!started) return std::unexpected(started.error());
    // The epoch travels with the ready signal so that the caller can hand it back to apply_mute,
    // which ignores it once the recording is over.
    return actions::RecordingStarted{std::move(started->ready), started->epoch};
  }
  bool is_recording() override { return manager()->is_recording(); }
  std::uint64_t recording_epoch() override { return manager()->recording_epoch(); }
  void advance_recording_epoch() override { manager()->advance_recording_epoch(); }
  std::uint64_t cancel_generation() override { return manager()->cancel_generation(); }
  void apply_mute(std::uint64_t epoch) override { manager()->apply_mute(epoch); }
  void remove_mute() override { manager()->remove_mute(); }
  void play_sound(audio_feedback::SoundKind kind, settings::SoundTheme theme) override {
    // A theme and kind without a path stay silent.
    if (auto path = audio_feedback::sound_path(sounds_, theme, kind)) audio_feedback::play_sound(sounds_, *path);
  }

 private:
  // Returned by value: the temporary shared pointer keeps the manager alive until the forwarded
  // call has returned.
  std::shared_ptr<AudioRecordingManager> manager() {
    auto found = manager_();
    // Registered by core initialisation before any key or command can reach a dictation.
    MIRN_CHECK(found != nullptr);
    return found;
  }

  std::function<std::shared_ptr<AudioRecordingManager>()> manager_;
  audio_feedback::SoundDeps sounds_;
};

}  // namespace

std::unique_ptr<actions::RecordingManager> install_dictation_recording(
    std::function<std::shared_ptr<AudioRecordingManager>()> manager, audio_feedback::SoundDeps sounds) {
  return std::make_unique<ManagerRecording>(std::move(manager), std::move(sounds));
}

}  // namespace managers::audio
