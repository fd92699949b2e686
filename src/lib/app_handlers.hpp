#pragma once
// The app-level and update commands behind the dispatch.
namespace bridge {
class Dispatcher;
}
namespace commands::app {
class AppCommands;
}
namespace update_checks {
class UpdateChecks;
}

namespace lib {

// Each object must outlive the dispatcher's use. set_update_downloaded is the dispatch's
// own (it stores into the flag the update checks share).
void install_app_handlers(bridge::Dispatcher& dispatcher, commands::app::AppCommands& commands);
void install_update_handlers(bridge::Dispatcher& dispatcher, update_checks::UpdateChecks& checks);

}  // namespace lib
