/*
 * Connects the transcription coordinator to the shortcut actions. Start and stop look the binding
 * id up in a fixed table and report false when it has no entry; the other calls go straight to the
 * recording manager, the shell or the dictation state behind the borrowed context.
 */
#include "actions/action_map.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "actions/other_actions.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/transcribe_action.hpp"
#include "bridge/command_id.hpp"

namespace actions {

namespace {

using ActionMap = std::map<std::string, std::shared_ptr<ShortcutAction>, std::less<>>;

// Four ids share one TranscribeAction object, so any state kept in it would be common to them; the
// binding id passed to start and stop tells them apart.
ActionMap build_action_map() {
  auto transcribe = std::make_shared<TranscribeAction>();
  return ActionMap{
      {"transcribe", transcribe},
      {"cancel", std::make_shared<CancelAction>()},
      {"transcribe_2", transcribe},
      {"transcribe_3", transcribe},
      {"command", transcribe},
      {"paste_last", std::make_shared<PasteLastAction>()},
      {"open_notes", std::make_shared<OpenNotesAction>()},
      {"test", std::make_shared<TestAction>()},
  };
}

}  // namespace

// The static map owns the action, so callers must not delete the pointer. The map's transparent
// comparison lets a string_view be looked up without building a string.
ShortcutAction* action_for(std::string_view binding_id) {
  static const ActionMap ACTION_MAP = build_action_map();
  auto it = ACTION_MAP.find(binding_id);
  return it == ACTION_MAP.end() ? nullptr : it->second.get();
}

bool CoordinatorDispatch::start(const std::string& binding_id, const std::string& shortcut) {
  ShortcutAction* action = action_for(binding_id);
  if (!action) return false;
  action->start(ctx_, binding_id, shortcut);
  return true;
}

bool CoordinatorDispatch::stop(const std::string& binding_id, const std::string& shortcut,
                               transcription_coordinator::Instant key_up_at) {
  ShortcutAction* action = action_for(binding_id);
  if (!action) return false;
  // The key-up instant is there for exactly this call, also when the action throws.
  struct KeyUpScope {
    // A reference to the state's own field, so the destructor can write the previous value back
    // there.
    std::optional<transcription_coordinator::Instant>& slot;
    std::optional<transcription_coordinator::Instant> previous;
    ~KeyUpScope() { slot = previous; }
  } scope{ctx_.state.KEY_UP_AT, std::exchange(ctx_.state.KEY_UP_AT, key_up_at)};
  action->stop(ctx_, binding_id, shortcut);
  return true;
}

bool CoordinatorDispatch::is_recording() {
  return ctx_.recording.is_recording();
}

// The event is recorded before the cancel, and the samples the cancel hands back are dropped.
void CoordinatorDispatch::chord_cancel() {
  ctx_.shell.record_event(telemetry::ChordCancel{});
  (void)ctx_.shell.cancel_and_take_samples();
}

void CoordinatorDispatch::emit_overlay_lock(bool locked) {
  ctx_.shell.emit(bridge::event_names::OVERLAY_LOCK, locked ? "true" : "false");
}

void CoordinatorDispatch::idle() {
  ctx_.state.PET_WIDGET_SESSION = false;
}

}  // namespace actions
