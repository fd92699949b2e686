#pragma once
// What the dictation actions need of the application-wide recording manager (audio
// capture): starting a recording with its ready signal, the epoch that orders delayed
// start feedback against a stop, the mute while recording and the feedback sounds.
#include <cstdint>
#include <expected>
#include <string>

#include "audio_feedback/sound_kind.hpp"
#include "audio_toolkit/audio/recorder.hpp"
#include "settings/enums.hpp"

namespace actions {

struct RecordingStarted {
  audio_toolkit::audio::ReadySignal ready;  // one Ready once the microphone delivers audio
  std::uint64_t epoch = 0;                  // the recording_epoch of this recording
};

class RecordingManager {
 public:
  virtual ~RecordingManager() = default;
  // Opens the microphone and starts recording for the binding. Failures carry their code
  // and one of the texts "Already recording", "Recorder not available", "Failed to start
  // recorder: {}", or the microphone open error's text.
  [[nodiscard]] virtual std::expected<RecordingStarted, audio_toolkit::audio::CaptureError> try_start_recording(
      const std::string& binding_id) = 0;
  virtual bool is_recording() = 0;
  virtual std::uint64_t recording_epoch() = 0;
  // A stop or cancel advances it, so start feedback not yet given is skipped.
  virtual void advance_recording_epoch() = 0;
  virtual std::uint64_t cancel_generation() = 0;
  // Mutes the output for the recording of `epoch`, unless that recording has already
  // been stopped or cancelled; the check and the mute are one step against remove_mute.
  virtual void apply_mute(std::uint64_t epoch) = 0;
  virtual void remove_mute() = 0;
  // Plays the theme's sound when it has one; blocks until it ends.
  virtual void play_sound(audio_feedback::SoundKind kind, settings::SoundTheme theme) = 0;
};

}  // namespace actions
