#pragma once
// The key-timing rules of dictation as a state machine with no clock and no threads:
// each call takes the instant of processing and answers the decision to carry out. The
// coordinator thread owns one Rules object; tests drive it directly with made-up
// instants. Only the chord detector is consulted (and reset) from outside.
#include <optional>
#include <string>

#include "transcription_coordinator/types.hpp"

namespace chord {
class Detector;
}

namespace transcription_coordinator {

// A release held back for the chatter window.
struct PendingRelease {
  std::string binding_id;
  std::string shortcut;
  Instant deadline{};
  Instant received_at{};
  Instant released_at{};
  Duration hold_threshold{};  // zero outside hold-or-toggle
};

// A press that arrived while a stopped dictation was still processing.
struct RememberedPress {
  std::string binding_id;
  std::string shortcut;
  Instant pressed_at{};
  bool locked = false;  // start hands-free when the pipeline drains
};

struct CoordinatorState {
  std::optional<PendingRelease> pending_release;
  std::optional<RememberedPress> remembered;
  Stage stage;
  std::optional<Instant> recording_started;
  std::optional<Instant> hold_deadline;
  bool locked = false;
  std::optional<Instant> last_press;
};

inline constexpr Duration RELEASE_WINDOW = std::chrono::milliseconds{50};
inline constexpr Duration DEBOUNCE = std::chrono::milliseconds{30};

class Rules {
 public:
  // `chord` is borrowed for the rules' life.
  explicit Rules(chord::Detector& chord);

  Decision handle_input(const Input& input, Instant now);
  Decision start_from_widget(Instant now);
  void notify_cancel(bool was_recording);
  Decision processing_finished();
  Decision force_stop(Instant at);

  // The two timer rules, run in this order when the wait reached next_deadline().
  Decision on_release_deadline(Instant now);
  Decision on_hold_deadline(Instant now);

  // A start of this binding did not produce a running recording.
  void start_failed(const std::string& binding_id);
  // Back to idle with nothing pending or remembered (after an internal failure).
  void reset();

  std::optional<Instant> next_deadline() const;
  // The running recording is locked on (hands-free); drives the overlay-lock event.
  bool locked_now() const;
  const CoordinatorState& state() const { return state_; }

 private:
  const std::string* owner() const;
  bool release_window_applies(const Input& input) const;
  Decision handle_processing(const Input& input, Instant now);
  Decision handle_recording(const Input& input, Instant now, bool decidable);
  Decision decide_release(const std::string& binding_id, const std::string& shortcut, Instant received,
                          Duration threshold, Instant released);
  void enter_processing();

  chord::Detector& chord_;
  CoordinatorState state_;
};

}  // namespace transcription_coordinator
