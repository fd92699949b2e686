#include "lib/history_wiring.hpp"

#include <fmt/format.h>

#include "bridge/app_bridge.hpp"
#include "commands/history/history_commands.hpp"
#include "delivery/delivery_threads.hpp"
#include "delivery/install.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/notify.hpp"
#include "lib/retry_queue_wiring.hpp"
#include "managers/history/texts.hpp"
#include "pipeline/install.hpp"
#include "pipeline/start.hpp"
#include "queue/queue.hpp"
#include "settings/store.hpp"
#include "utils/check.hpp"

namespace lib {
namespace {

// What the history keeps for the run beside the manager.
struct HistoryParts {
  explicit HistoryParts(framework::App& app) : events(app) {}
  bridge::AppEvents events;
  std::optional<commands::history::HistoryCommandDeps> commands;
};

// Rows that queued audio still waits to fill; unknown until start-up has set the queue's
// folder, so that retention never deletes a row an item will come back for.
std::optional<std::vector<std::int64_t>> queue_holds(const queue::Queue& queue) {
  if (!queue.folder()) return std::nullopt;
  std::vector<std::int64_t> ids;
  for (const auto& item : queue.list()) {
    if (item.history_id) ids.push_back(*item.history_id);
  }
  return ids;
}

}  // namespace

utils::Result<std::shared_ptr<managers::history::HistoryManager>> create_history_manager(
    framework::App& app, settings::SettingsStore& settings, const std::optional<std::filesystem::path>& app_data,
    managers::history::SpawnBlocking spawn_blocking, queue::Queue& queue) {
  auto parts = std::make_shared<HistoryParts>(app);
  app.state().manage(parts);
  managers::history::HistoryDeps deps;
  deps.settings = [&settings] { return settings.get_settings(); };
  deps.events = &parts->events;
  deps.queue_holds = [&queue] { return queue_holds(queue); };
  deps.spawn_blocking = std::move(spawn_blocking);
  deps.set_aside = [&app](const std::filesystem::path& kept) {
    notify(app, fmt::format(fmt::runtime(managers::history::SET_ASIDE_NOTICE), kept.string()));
  };
  return managers::history::HistoryManager::create(app_data, std::move(deps));
}

void install_history_commands(framework::App& app, bridge::Dispatcher& dispatcher, settings::SettingsStore& settings,
                              queue::Queue& queue) {
  auto manager = app.state().try_get<managers::history::HistoryManager>();
  auto parts = app.state().try_get<HistoryParts>();
  if (!manager || !parts) return;
  parts->commands.emplace(commands::history::HistoryCommandDeps{
      manager,
      settings,
      [&app] {
        // No pipeline yet means no dictation has started: nothing to discard.
        if (auto core = pipeline_core(app)) pipeline::discard_history(*core);
      },
      [&queue](std::int64_t id) { return queue.retry_now(id); },
      [&app](const std::string& text) {
        auto core = delivery_core(app);
        // Set-up installs delivery with the dictation parts, before any command.
        MIRN_CHECK(core != nullptr);
        return delivery::paste_into_previous_app(core, text);
      },
      [&app](std::int64_t id) { abandon_row_items(app, id); },
  });
  commands::history::install_history_handlers(dispatcher, *parts->commands);
}

}  // namespace lib
