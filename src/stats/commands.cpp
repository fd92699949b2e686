/*
 * Binds three page commands to the statistics functions. Two handlers answer with JSON text; the
 * reset goes through the bridge's answering wrapper.
 */
#include "stats/commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "bridge/handlers.hpp"
#include "json/write.hpp"

namespace stats {

namespace {

using bridge::Call;
using bridge::CommandId;

}  // namespace

void install_stats_commands(bridge::Dispatcher& dispatcher, const StatsDeps& deps) {
  const auto* d = &deps;
  dispatcher.set(CommandId::get_dictation_summary, [d](Call call) { call.resolve_json(summary_json(dictation_summary(*d))); });
  dispatcher.set(CommandId::get_stats_line, [d](Call call) {
    auto line = current_stats_line(*d);
    // Without a line the page gets JSON null, not an empty string.
    call.resolve_json(line ? json::dump(json::Value(*line)) : "null");
  });
  dispatcher.set(CommandId::reset_dictation_stats, bridge::answering([d] { return reset_dictation_stats(*d); }));
}

}  // namespace stats
