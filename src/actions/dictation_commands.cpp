/*
 * Thin entry points that forward the pages' dictation requests to the shell, the paste-last
 * action, the capsule and the shortcut handler.
 */
#include "actions/dictation_commands.hpp"

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/other_actions.hpp"
#include "actions/shell.hpp"
#include "actions/shortcuts.hpp"

namespace actions {

void cancel_operation(Context& ctx) {
  (void)ctx.shell.cancel_and_take_samples();
}

std::optional<std::string> paste_last_transcript(Context& ctx) {
  return paste_last(ctx);
}

std::optional<std::string> get_last_transcript(Context& ctx) {
  return ctx.capsule.latest_transcript();
}

void try_dictation(Context& ctx, bool pressed) {
  // Tested anew on each call, so a press and its release are judged separately by the state at
  // that moment.
  if (ctx.shortcuts.bindings_initialised() && ctx.shell.accessibility_trusted()) return;
  ctx.shortcuts.handle_shortcut_event("transcribe", "in-app", pressed);
}

}  // namespace actions
