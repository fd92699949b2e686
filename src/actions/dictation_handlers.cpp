#include "actions/dictation_handlers.hpp"

#include <nlohmann/json.hpp>

#include "actions/dictation_commands.hpp"
#include "bridge/handlers.hpp"
#include "json/write.hpp"

namespace actions {

void install_dictation_handlers(bridge::Dispatcher& d, Context& ctx) {
  using bridge::CommandId;
  d.set(CommandId::cancel_operation, [&ctx](bridge::Call call) {
    actions::cancel_operation(ctx);
    call.resolve_null();
  });
  d.set(CommandId::try_dictation,
        bridge::with_arg("pressed", json::read_bool, [&ctx](bool pressed) { actions::try_dictation(ctx, pressed); }));
  d.set(CommandId::get_last_transcript, [&ctx](bridge::Call call) {
    auto text = actions::get_last_transcript(ctx);
    call.resolve_json(text ? json::dump(json::Value(*text)) : "null");
  });
  // The page shows a paste-last notice ("nothing to paste yet") the way it shows a
  // fallible command's error text.
  d.set(CommandId::paste_last_transcript, [&ctx](bridge::Call call) {
    if (auto notice = actions::paste_last_transcript(ctx)) return call.reject_text(*notice);
    call.resolve_null();
  });
}

}  // namespace actions
