/*
 * Turns presses, releases and expired timers into start, stop or cancel decisions, moving between
 * idle, recording and processing. The state changes before a decision is returned, so the caller
 * must report back a failed start, a cancellation and the end of processing. A release usually
 * waits out a short window and is then weighed against the hold threshold, which stops, locks or
 * cancels the recording. One press can be remembered during processing and started once it ends.
 */
#include "transcription_coordinator/rules.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "chord/chord.hpp"
#include "logging/log.hpp"
#include "utils/debug_fmt.hpp"

namespace transcription_coordinator {

namespace {

using settings::ShortcutActivation;

bool is_transcribe_binding(std::string_view id) {
  constexpr std::array<std::string_view, 3> ids{"transcribe", "transcribe_2", "transcribe_3"};
  return std::ranges::find(ids, id) != ids.end();
}

// Time from `from` to `to`, zero when the clock stepped back.
Duration elapsed(Instant from, Instant to) {
  return to > from ? to - from : Duration::zero();
}

std::string held_text(Duration held) {
  return utils::debug_duration(held);
}

}  // namespace

Rules::Rules(chord::Detector& chord) : chord_(chord) {}

// Names the binding whose release matters now: the recording one or, during processing, the
// remembered one. The pointer leads into state_, so use it before the stage or the remembered
// press changes.
const std::string* Rules::owner() const {
  switch (state_.stage.kind) {
    case StageKind::Recording:
      return &state_.stage.binding_id;
    case StageKind::Processing:
      return state_.remembered ? &state_.remembered->binding_id : nullptr;
    case StageKind::Idle:
      return nullptr;
  }
  return nullptr;
}

// False where a release has nothing to decide: toggle mode, a locked recording or a locked
// remembered press. Such a release leaves `decidable` false in handle_input and is dropped further
// on.
bool Rules::release_window_applies(const Input& input) const {
  if (input.activation == ShortcutActivation::Toggle) return false;
  // `locked` keeps its value after a recording ends, so it counts only together with
  // recording_started.
  if (state_.recording_started && state_.locked) return false;
  return !(state_.remembered && state_.remembered->locked);
}

Decision Rules::handle_input(const Input& input, Instant now) {
  bool decidable = false;
  if (release_window_applies(input)) {
    const auto& pending = state_.pending_release;
    if (input.pressed && pending && pending->binding_id == input.binding_id) {
      // Switch chatter: the key counts as never released.
      state_.pending_release.reset();
      return NoDecision{};
    }
    const std::string* owner_id = owner();
    // A release that finds another one already pending gets no window of its own; it stays
    // decidable, and handle_recording judges it at once.
    if (!input.pressed && !pending && owner_id && *owner_id == input.binding_id) {
      Duration threshold =
          input.activation == ShortcutActivation::HoldOrToggle ? input.hold_threshold : Duration::zero();
      state_.pending_release =
          PendingRelease{input.binding_id, input.shortcut, now + RELEASE_WINDOW, now, input.at, threshold};
      return NoDecision{};
    }
    decidable = !input.pressed;
  }

  if (input.pressed && !input.from_widget) {
    // One stamp serves all bindings. After a press at 100 ms, one at 120 ms is dropped without
    // moving the stamp, so one at 130 ms passes. A clock that stepped back also counts as a
    // bounce.
    if (state_.last_press && (now < *state_.last_press || now - *state_.last_press < DEBOUNCE)) {
      LOG_DEBUG("Debounced press for '{}'", input.binding_id);
      return NoDecision{};
    }
    state_.last_press = now;
  }

  switch (state_.stage.kind) {
    case StageKind::Processing:
      return handle_processing(input, now);
    case StageKind::Recording:
      return handle_recording(input, now, decidable);
    case StageKind::Idle:
      break;
  }
  if (!input.pressed) return NoDecision{};
  state_.stage = Stage{StageKind::Recording, input.binding_id};
  state_.recording_started = now;
  // A press at 1000 ms with a 300 ms threshold sets the hold deadline to 1300 ms. Toggle mode sets
  // none and starts locked.
  const bool hold_mode =
      input.activation == ShortcutActivation::HoldOrToggle && input.hold_threshold > Duration::zero();
  state_.hold_deadline = hold_mode ? std::optional<Instant>(now + input.hold_threshold) : std::nullopt;
  state_.locked = input.activation == ShortcutActivation::Toggle;
  return Start{input.binding_id, input.shortcut};
}

// Holds at most one press while the pipeline is busy; the first binding to arrive keeps the place,
// and other bindings are ignored until it is withdrawn or started.
Decision Rules::handle_processing(const Input& input, Instant now) {
  auto& remembered = state_.remembered;
  if (!remembered) {
    if (input.pressed) {
      remembered =
          RememberedPress{input.binding_id, input.shortcut, now, input.activation == ShortcutActivation::Toggle};
      LOG_DEBUG("Remembering press for '{}': pipeline busy", input.binding_id);
    } else {
      LOG_DEBUG("Ignoring input for '{}': pipeline busy", input.binding_id);
    }
    return NoDecision{};
  }
  if (remembered->binding_id != input.binding_id) {
    LOG_DEBUG("Ignoring input for '{}': '{}' is already pending", input.binding_id, remembered->binding_id);
    return NoDecision{};
  }
  if (input.pressed && (remembered->locked || input.activation == ShortcutActivation::Toggle)) {
    // A second press while busy withdraws a queued hands-free start.
    remembered.reset();
    LOG_DEBUG("Forgetting remembered press for '{}'", input.binding_id);
    return NoDecision{};
  }
  LOG_DEBUG("Ignoring input for '{}': pipeline busy", input.binding_id);
  return NoDecision{};
}

Decision Rules::handle_recording(const Input& input, Instant now, bool decidable) {
  // A copy, because enter_processing() replaces the stage, and its binding id, before Stop is
  // built.
  const std::string recording = state_.stage.binding_id;
  if (!input.pressed) {
    if (input.binding_id != recording || !decidable) return NoDecision{};
    Duration threshold = input.activation == ShortcutActivation::HoldOrToggle ? input.hold_threshold : Duration::zero();
    return decide_release(recording, input.shortcut, now, threshold, input.at);
  }
  const bool stops = state_.locked || input.activation == ShortcutActivation::Toggle;
  if (input.binding_id == recording) {
    if (!stops) {
      LOG_DEBUG("Ignoring press for '{}': key is held", input.binding_id);
      return NoDecision{};
    }
    enter_processing();
    return Stop{recording, input.shortcut, input.at};
  }
  // While transcribe is locked on, pressing transcribe_2 stops it and starts nothing new. Stop
  // carries the recording's binding but the pressed key's shortcut.
  if (stops && is_transcribe_binding(recording) && is_transcribe_binding(input.binding_id)) {
    enter_processing();
    return Stop{recording, input.shortcut, input.at};
  }
  LOG_DEBUG("Ignoring press for '{}': another binding is recording", input.binding_id);
  return NoDecision{};
}

// With a 300 ms threshold and a start at 1000 ms, a release received at 1350 ms stops. One at 1120
// ms is a tap: it cancels if a chord interrupted it, otherwise it locks the recording on.
// `released` plays no part in the measure and is just passed on to Stop.
Decision Rules::decide_release(const std::string& binding_id, const std::string& shortcut, Instant received,
                               Duration threshold, Instant released) {
  const std::optional<Duration> held =
      state_.recording_started ? std::optional(elapsed(*state_.recording_started, received)) : std::nullopt;
  // A zero threshold is met by any hold, so outside hold-or-toggle mode a release stops straight
  // away.
  if (!held || *held >= threshold) {
    chord_.reset();
    enter_processing();
    return Stop{binding_id, shortcut, released};
  }
  if (chord_.interrupted()) {
    LOG_DEBUG("Chord during tap for '{}': cancelling", binding_id);
    chord_.reset();
    // The stage is still recording here; notify_cancel() brings it back to idle.
    return Cancel{};
  }
  chord_.reset();
  LOG_DEBUG("Tap ({}) for '{}': recording locked on until the next press", held_text(*held), binding_id);
  state_.locked = true;
  return NoDecision{};
}

// Clearing recording_started is what disarms hold_deadline and `locked`, which both keep their old
// values.
void Rules::enter_processing() {
  state_.stage = Stage{StageKind::Processing, {}};
  state_.recording_started.reset();
}

Decision Rules::start_from_widget(Instant now) {
  if (state_.stage.kind != StageKind::Idle) return NoDecision{};
  // Posing as a toggle press makes the recording start locked, since no key release will follow;
  // the from_widget flag skips the debounce.
  Input input{"transcribe", "pet-widget", Duration::zero(), true, true, ShortcutActivation::Toggle, now};
  return handle_input(input, now);
}

void Rules::notify_cancel(bool /*was_recording*/) {
  state_.pending_release.reset();
  state_.remembered.reset();
  // A processing dictation still ends with its own processing-finished message.
  if (state_.stage.kind == StageKind::Processing) return;
  state_.stage = Stage{};
  state_.recording_started.reset();
}

Decision Rules::processing_finished() {
  state_.stage = Stage{};
  state_.recording_started.reset();
  if (!state_.remembered) return NoDecision{};
  RememberedPress press = std::move(*state_.remembered);
  state_.remembered.reset();
  LOG_DEBUG("Pipeline drained; starting remembered press for '{}'", press.binding_id);
  state_.stage = Stage{StageKind::Recording, press.binding_id};
  // The hold counts from the original press, not from the drain: pressed at 1000 ms, drained at
  // 1500 ms and released at 1600 ms makes 600 ms.
  state_.recording_started = press.pressed_at;
  // A deadline left over from the previous recording would come alive again now that
  // recording_started is set.
  state_.hold_deadline.reset();
  state_.locked = press.locked;
  return Start{press.binding_id, press.shortcut};
}

Decision Rules::force_stop(Instant at) {
  // A forced stop that arrives after the recording has ended does nothing, so no second Stop goes
  // out.
  if (state_.stage.kind != StageKind::Recording) return NoDecision{};
  std::string binding = state_.stage.binding_id;
  enter_processing();
  return Stop{std::move(binding), "max_duration", at};
}

Decision Rules::on_release_deadline(Instant now) {
  if (!state_.pending_release || state_.pending_release->deadline > now) return NoDecision{};
  PendingRelease release = std::move(*state_.pending_release);
  state_.pending_release.reset();
  const Stage& stage = state_.stage;
  // The stage may have moved on during the window, for instance when a remembered press started,
  // so the release is judged against the present state.
  if (stage.kind == StageKind::Recording && stage.binding_id == release.binding_id) {
    // Measured to received_at so that the 50 ms window does not lengthen the hold: pressed at 1000
    // ms, received at 1280 ms and judged at 1330 ms is a 280 ms tap under a 300 ms threshold.
    return decide_release(release.binding_id, release.shortcut, release.received_at, release.hold_threshold,
                          release.released_at);
  }
  auto& remembered = state_.remembered;
  if (stage.kind == StageKind::Processing && remembered && remembered->binding_id == release.binding_id) {
    // The key is already up, so a full hold has nothing left to record and is forgotten, while a
    // tap becomes a hands-free start.
    const Duration held = elapsed(remembered->pressed_at, release.received_at);
    if (held < release.hold_threshold) {
      remembered->locked = true;
      LOG_DEBUG("Tap ({}) for '{}' while busy: will start locked on when the pipeline drains", held_text(held),
                release.binding_id);
    } else {
      LOG_DEBUG("Forgetting remembered press for '{}': released after a {} hold while busy", release.binding_id,
                held_text(held));
      remembered.reset();
    }
  }
  return NoDecision{};
}

Decision Rules::on_hold_deadline(Instant now) {
  if (!state_.hold_deadline || !state_.recording_started || state_.locked || *state_.hold_deadline > now) {
    return NoDecision{};
  }
  // Cleared before judging, or next_deadline() would keep answering an instant already past and
  // the loop would wake at once on turn after turn.
  state_.hold_deadline.reset();
  // Judged once, when the key has been held for the threshold: later presses no longer cancel.
  const bool interrupted = chord_.interrupted();
  chord_.reset();
  if (!interrupted) return NoDecision{};
  LOG_DEBUG("Chord inside the hold threshold: cancelling");
  return Cancel{};
}

void Rules::start_failed(const std::string& binding_id) {
  // Leaves the state alone unless this very binding is still recording.
  if (state_.stage.kind != StageKind::Recording || state_.stage.binding_id != binding_id) return;
  state_.stage = Stage{};
  state_.recording_started.reset();
}

void Rules::reset() {
  // Kept across the reset so that a bounce just after a failure is still debounced.
  const auto last_press = state_.last_press;
  state_ = CoordinatorState{};
  state_.last_press = last_press;
}

std::optional<Instant> Rules::next_deadline() const {
  std::optional<Instant> deadline;
  if (state_.pending_release) deadline = state_.pending_release->deadline;
  // These conditions mirror on_hold_deadline(). If they drifted apart, the loop could wake for a
  // deadline that no rule consumes. With a release due at 1330 ms and a hold at 1300 ms, the
  // answer is 1300.
  if (state_.hold_deadline && state_.recording_started && !state_.locked) {
    deadline = deadline ? std::min(*deadline, *state_.hold_deadline) : *state_.hold_deadline;
  }
  return deadline;
}

bool Rules::locked_now() const {
  return state_.recording_started && state_.stage.kind == StageKind::Recording && state_.locked;
}

}  // namespace transcription_coordinator
