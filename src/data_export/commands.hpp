#pragma once
// The export panel's two commands in the app's dispatch. Their work runs on the blocking
// pool; the answers are the export's codes as the page's failure value.
#include <functional>
#include <memory>

#include "data_export/export.hpp"

namespace api {
class Api;
}
namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}

namespace data_export {

// Runs the job off the main thread and the runtime's workers; false when it could not be
// started (the app is stopping).
using SpawnBlocking = std::function<bool(std::function<void()>)>;

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_commands(bridge::Dispatcher& dispatcher, const ExportDeps& deps, SpawnBlocking spawn);

// Set-up, main thread, once: the commands over the running app's data folder, cached
// account record and save panel. `web_service` is the run's client (asked for its cached
// account record); empty: there is no cached record. Answers the parts the commands
// borrow, which the caller keeps for the run.
[[nodiscard]] std::shared_ptr<void> install_data_export_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                                 utils::Clock& clock, SpawnBlocking spawn,
                                                                 std::function<api::Api&()> web_service);

}  // namespace data_export
