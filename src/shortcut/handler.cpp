// Where every press and release of a binding goes: the dictation bindings to the
// transcription coordinator, whose thread owns the key-timing rules; every other binding
// to its action.
#include <algorithm>
#include <array>

#include "actions/action_map.hpp"
#include "actions/context.hpp"
#include "actions/recording_manager.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"
#include "shortcut/shortcuts.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace shortcut {

namespace {

constexpr std::array<std::string_view, 5> COORDINATOR_BINDINGS = {"transcribe", "transcribe_2", "transcribe_3",
                                                                   "command", "transcribe_with_post_process"};

}  // namespace

void Shortcuts::handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed) {
  const settings::AppSettings s = deps_.store.get_settings();
  if (std::ranges::find(COORDINATOR_BINDINGS, binding_id) != COORDINATOR_BINDINGS.end()) {
    auto coordinator = deps_.coordinator ? deps_.coordinator() : nullptr;
    if (!coordinator) {
      LOG_WARN("TranscriptionCoordinator is not initialized");
      return;
    }
    // Never waits for the coordinator thread, so a backend thread is not held up.
    coordinator->send_input(binding_id, shortcut, pressed, s.shortcut_activation, s.hold_threshold_ms);
    return;
  }
  actions::ShortcutAction* action = actions::action_for(binding_id);
  if (!action) {
    LOG_WARN("No action defined in ACTION_MAP for shortcut ID '{}'. Shortcut: '{}', Pressed: {}", binding_id, shortcut,
             pressed);
    return;
  }
  actions::Context* ctx = deps_.context ? deps_.context() : nullptr;
  if (!ctx) {
    LOG_WARN("Dictation actions are not initialized; shortcut '{}' dropped", binding_id);
    return;
  }
  if (binding_id == "cancel") {
    if (pressed && ctx->recording.is_recording()) action->start(*ctx, binding_id, shortcut);
    return;
  }
  if (pressed) {
    action->start(*ctx, binding_id, shortcut);
  } else {
    action->stop(*ctx, binding_id, shortcut);
  }
}

}  // namespace shortcut
