#pragma once
// What the dictation actions need of the capsule (the floating overlay) and the tray.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace actions {

enum class TrayState { Idle = 0, Recording = 1, Transcribing = 2 };

class Capsule {
 public:
  virtual ~Capsule() = default;
  // Mode: "recording", "streaming", "transcribing" or "notice".
  virtual void show(std::string_view mode) = 0;
  virtual void hide_after(std::chrono::milliseconds delay) = 0;
  virtual void hide_recording_overlay() = 0;
  virtual void emit_recording_ready() = 0;
  // With the capsule switched off: takes the overlay panel back from a walking pet.
  virtual void release_panel_from_pet() = 0;
  virtual void set_tray_state(TrayState state) = 0;
  // The latest completed history text, none when the history is empty.
  virtual std::optional<std::string> latest_transcript() = 0;
};

}  // namespace actions
