#include "stats/commands.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/write.hpp"

namespace stats {

namespace {

using bridge::Call;
using bridge::CommandId;

struct StatsParts {
  StatsDeps deps;
};

}  // namespace

void install_stats_commands(bridge::Dispatcher& dispatcher, const StatsDeps& deps) {
  const auto* d = &deps;
  dispatcher.set(CommandId::get_dictation_summary, [d](Call call) { call.resolve_json(summary_json(dictation_summary(*d))); });
  dispatcher.set(CommandId::get_stats_line, [d](Call call) {
    auto line = current_stats_line(*d);
    call.resolve_json(line ? json::dump(json::Value(*line)) : "null");
  });
  dispatcher.set(CommandId::reset_dictation_stats, [d](Call call) {
    reset_dictation_stats(*d);
    call.resolve_null();
  });
}

void install(framework::App& app, bridge::Dispatcher& dispatcher, StatsDeps deps) {
  auto parts = std::make_shared<StatsParts>(StatsParts{std::move(deps)});
  if (!app.state().manage(parts)) return;
  install_stats_commands(dispatcher, parts->deps);
}

void record_paste(framework::App& app, std::string_view text, std::uint64_t speak_ms, bool counted) {
  auto parts = app.state().try_get<StatsParts>();
  if (!parts) return;
  record_paste(parts->deps, text, speak_ms, counted);
}

}  // namespace stats
