#include "commands/history/install.hpp"

#include "bridge/app_bridge.hpp"
#include "commands/history/history_commands.hpp"
#include "delivery/delivery_threads.hpp"
#include "delivery/install.hpp"
#include "framework/app.hpp"
#include "queue/root.hpp"
#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace commands::history {
namespace {

// Texts of the neighbours these commands hand over to, until those land in the app.
constexpr std::string_view NO_LATEST_TEXT = "ยังไม่มีข้อความล่าสุด";
constexpr std::string_view NOTHING_QUEUED = "ไม่มีเสียงรอถอดสำหรับรายการนี้";
constexpr std::string_view NO_DELIVERY = "text delivery is not available in this build";

// What the history keeps for the run beside the manager.
struct HistoryParts {
  explicit HistoryParts(framework::App& app) : events(app) {}
  bridge::AppEvents events;
  std::optional<HistoryCommandDeps> commands;
};

// Rows that queued audio still waits to fill; unknown until start-up has set the queue's
// folder, so that retention never deletes a row an item will come back for.
std::optional<std::vector<std::int64_t>> queue_holds() {
  auto& queue = queue::root();
  if (!queue.folder()) return std::nullopt;
  std::vector<std::int64_t> ids;
  for (const auto& item : queue.list()) {
    if (item.history_id) ids.push_back(*item.history_id);
  }
  return ids;
}

}  // namespace

utils::Result<std::shared_ptr<managers::history::HistoryManager>> create_history_manager(
    framework::App& app, settings::SettingsStore& settings, const std::optional<std::filesystem::path>& app_data) {
  auto parts = std::make_shared<HistoryParts>(app);
  app.state().manage(parts);
  managers::history::HistoryDeps deps;
  deps.settings = [&settings] { return settings.get_settings(); };
  deps.events = &parts->events;
  deps.queue_holds = queue_holds;
  return managers::history::HistoryManager::create(app_data, std::move(deps));
}

void install_history_commands(framework::App& app, bridge::Dispatcher& dispatcher, settings::SettingsStore& settings) {
  auto manager = app.state().try_get<managers::history::HistoryManager>();
  auto parts = app.state().try_get<HistoryParts>();
  if (!manager || !parts) return;
  parts->commands.emplace(HistoryCommandDeps{
      manager,
      settings,
      [] {},
      [](std::int64_t) -> std::expected<void, std::string> { return std::unexpected(std::string(NOTHING_QUEUED)); },
      [&app](const std::string& text) -> std::expected<void, std::string> {
        auto core = delivery::core_of(app);
        if (!core) {
          if (utils::trim(text).empty()) return std::unexpected(std::string(NO_LATEST_TEXT));
          return std::unexpected(std::string(NO_DELIVERY));
        }
        return actions::paste_into_previous_app(core, text);
      },
      [](std::int64_t) {},
  });
  install_history_handlers(dispatcher, *parts->commands);
}

}  // namespace commands::history
