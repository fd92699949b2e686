#pragma once
// The history subsystem in the running app: the manager built over the app's settings,
// web views and retry queue, and the history commands in the app's dispatch.
#include <filesystem>
#include <memory>
#include <optional>

#include "managers/history/history_manager.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace queue {
class Queue;
}
namespace settings {
class SettingsStore;
}

namespace lib {

// Core initialisation, main thread, once: creates the manager (folders, database,
// migrations, privacy purge) announcing row changes to every window; the search index's
// build and purges go to `spawn_blocking`. Rows the run's `queue` still fills are kept.
// Errors are the manager's own; start-up ends with them.
[[nodiscard]] utils::Result<std::shared_ptr<managers::history::HistoryManager>> create_history_manager(
    framework::App& app, settings::SettingsStore& settings, const std::optional<std::filesystem::path>& app_data,
    managers::history::SpawnBlocking spawn_blocking, queue::Queue& queue);

// Set-up, main thread, once, after core initialisation registered the manager: installs
// every history command (a row's retry goes to the run's `queue`). Without a registered
// manager nothing is installed.
void install_history_commands(framework::App& app, bridge::Dispatcher& dispatcher, settings::SettingsStore& settings,
                              queue::Queue& queue);

}  // namespace lib
