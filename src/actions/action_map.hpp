#pragma once
// The process-wide table from binding id to its shortcut action, and the coordinator's
// way into it.
#include <memory>
#include <string_view>

#include "actions/shortcut_action.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace actions {

// The action of a binding id, null when none serves it. The table is built on first use
// and never changes.
ShortcutAction* action_for(std::string_view binding_id);

// Carries the coordinator's decisions out through the action map. `ctx` is borrowed.
class CoordinatorDispatch final : public transcription_coordinator::Dispatcher {
 public:
  explicit CoordinatorDispatch(Context& ctx) : ctx_(ctx) {}
  bool start(const std::string& binding_id, const std::string& shortcut) override;
  bool stop(const std::string& binding_id, const std::string& shortcut,
            transcription_coordinator::Instant key_up_at) override;
  bool is_recording() override;
  void chord_cancel() override;
  void emit_overlay_lock(bool locked) override;
  void idle() override;

 private:
  Context& ctx_;
};

}  // namespace actions
