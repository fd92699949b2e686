#pragma once
// What the dictation actions need of the capsule (the floating overlay) and the tray.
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
  virtual void hide_recording_overlay() = 0;
  virtual void emit_recording_ready() = 0;
  // The notice text in the capsule for 2400 ms.
  virtual void show_notice(const std::string& text) = 0;
  // The dictation waits for the network (true), or the network is back (false).
  virtual void set_offline(bool offline) = 0;
  // Main thread. The notice with a preview of `text`; with can_copy its chip copies the
  // whole text.
  virtual void show_copy_notice(const std::string& notice, const std::string& text, bool can_copy) = 0;
  // Main thread. The done card after a delivery (or a hide when no card applies).
  virtual void show_done(const std::string& text, bool copyable) = 0;
  // The end of a dictation without a result card: the notice when there is one, else a
  // hide; the tray back to idle either way.
  virtual void notice_or_hide(const std::optional<std::string>& notice) = 0;
  // With the capsule switched off: takes the overlay panel back from a walking pet.
  virtual void release_panel_from_pet() = 0;
  virtual void set_tray_state(TrayState state) = 0;
  // The latest completed history text, none when the history is empty.
  virtual std::optional<std::string> latest_transcript() = 0;
};

}  // namespace actions
