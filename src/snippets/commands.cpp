/*
 * Answers two dispatcher commands from the snippet store: one resolves with the stored list, the
 * other parses the rows, saves them and resolves with the trimmed list the store hands back.
 */
#include "snippets/commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/read.hpp"
#include "snippets/snippet_json.hpp"

namespace snippets {

void install_snippets_commands(bridge::Dispatcher& dispatcher, const SnippetsDeps& deps) {
  // The handlers capture this pointer, not a copy of `deps`.
  const auto* d = &deps;
  dispatcher.set(bridge::CommandId::snippets_list, [d](bridge::Call call) { call.resolve_json(to_json(load(*d))); });
  dispatcher.set(bridge::CommandId::snippets_save, [d](bridge::Call call) {
    auto rows = call.arg("snippets", [](const json::Value& v) { return json::read_vec(v, read_snippet); });
    if (!rows) return call.reject(rows.error());
    auto saved = save(*d, std::move(*rows));
    if (!saved) return call.reject_text(saved.error());
    call.resolve_json(to_json(*saved));
  });
}

}  // namespace snippets
