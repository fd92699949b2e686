/*
 * Routes a binding's press or release to the transcription coordinator or to the action for its
 * id, and answers the other shortcut questions with fixed values. The dictation ids go to the
 * coordinator together with the activation mode and hold threshold in force at that moment. For
 * the rest, a press starts the action and a release stops it, except that cancel acts only on a
 * press during a recording. Context and coordinator are fetched on each event, so neither has to
 * exist when the handler is built.
 */
#include "shortcut/handler_standin.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "actions/action_map.hpp"
#include "actions/context.hpp"
#include "actions/recording_manager.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "settings/app_settings.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace shortcut {

namespace {

using transcription_coordinator::TranscriptionCoordinator;

class ShortcutHandler final : public actions::Shortcuts {
 public:
  // Stores the context function without calling it, because the context is built after this
  // object.
  ShortcutHandler(framework::App& app, std::function<actions::Context&()> context)
      : app_(app), context_(std::move(context)) {}

  void register_cancel_shortcut() override {}
  void unregister_cancel_shortcut() override {}
  // Without a parser no text is known to be a hotkey: a chord is never armed for one.
  std::optional<bool> hotkey_has_key(const std::string&) override { return std::nullopt; }
  bool modifiers_held() override { return false; }
  bool bindings_initialised() override { return false; }

  void handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed) override {
    static constexpr std::array<std::string_view, 5> COORDINATOR_BINDINGS = {
        "transcribe", "transcribe_2", "transcribe_3", "command", "transcribe_with_post_process"};
    // The function returns a reference, so the context must exist before the first event arrives,
    // even for ids that go to the coordinator.
    actions::Context& ctx = context_();
    const settings::AppSettings settings = ctx.settings();
    if (std::find(COORDINATOR_BINDINGS.begin(), COORDINATOR_BINDINGS.end(), binding_id) != COORDINATOR_BINDINGS.end()) {
      auto coordinator = app_.state().try_get<TranscriptionCoordinator>();
      if (!coordinator) {
        LOG_WARN("TranscriptionCoordinator is not initialized");
        return;
      }
      coordinator->send_input(binding_id, shortcut, pressed, settings.shortcut_activation, settings.hold_threshold_ms);
      return;
    }
    actions::ShortcutAction* action = actions::action_for(binding_id);
    if (!action) {
      LOG_WARN("No action defined in ACTION_MAP for shortcut ID '{}'. Shortcut: '{}', Pressed: {}", binding_id,
               shortcut, pressed);
      return;
    }
    // Handled ahead of the general case, so releasing cancel never calls stop and pressing it
    // outside a recording does nothing.
    if (binding_id == "cancel") {
      if (pressed && ctx.recording.is_recording()) action->start(ctx, binding_id, shortcut);
      return;
    }
    if (pressed) {
      action->start(ctx, binding_id, shortcut);
    } else {
      action->stop(ctx, binding_id, shortcut);
    }
  }

 private:
  framework::App& app_;
  std::function<actions::Context&()> context_;
};

}  // namespace

std::unique_ptr<actions::Shortcuts> install_dictation_shortcuts(framework::App& app,
                                                                std::function<actions::Context&()> context) {
  return std::make_unique<ShortcutHandler>(app, std::move(context));
}

}  // namespace shortcut
