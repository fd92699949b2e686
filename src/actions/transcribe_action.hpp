#pragma once
// The dictation action of the transcribe, transcribe_2, transcribe_3 and command
// bindings: its start captures where the user types, starts the pipeline, opens the
// microphone and gives the start feedback once audio flows; its stop hands the
// recording to the stop task. Both run on the coordinator thread.
#include <string>

#include "audio_toolkit/audio/capture_error.hpp"

#include "actions/shortcut_action.hpp"

namespace actions {

class TranscribeAction final : public ShortcutAction {
 public:
  void start(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
  void stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
};

// The class of a failed recording start, as sent in `recording-error`:
// "microphone_permission_denied", "no_input_device" or "unknown".
std::string recording_error_type(audio_toolkit::audio::CaptureErrorCode code);

// Paste steps and after-paste learning watches begun until now stop: those of earlier
// dictations and of a history row pasted again.
void retire_deliveries(Context& ctx);

// Shows the listening capsule; `ready` means audio already flows.
void show_listening_overlay(Context& ctx, bool ready);

}  // namespace actions
