#include "learn/commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/read.hpp"
#include "learn/suggestion_json.hpp"

namespace learn {

void install_learn_commands(bridge::Dispatcher& dispatcher, const LearnDeps& deps) {
  const auto* d = &deps;
  dispatcher.set(bridge::CommandId::learn_list, [d](bridge::Call call) { call.resolve_json(to_json(list(*d))); });
  dispatcher.set(bridge::CommandId::learn_resolve, [d](bridge::Call call) {
    auto suggestion = call.arg("suggestion", read_suggestion);
    if (!suggestion) return call.reject(suggestion.error());
    auto accepted = call.arg("accepted", json::read_bool);
    if (!accepted) return call.reject(accepted.error());
    auto resolved = resolve(*d, *suggestion, *accepted);
    if (!resolved) return call.reject_text(resolved.error());
    call.resolve_null();
  });
  dispatcher.set(bridge::CommandId::change_learn_from_edits_setting, [d](bridge::Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    change_learn_from_edits(*d, *enabled);
    call.resolve_null();
  });
}

}  // namespace learn
