#pragma once
// The app-level commands behind the dispatch.
namespace bridge {
class Dispatcher;
}

namespace commands::app {

class AppCommands;

// `commands` must outlive the dispatcher's use.
void install_app_handlers(bridge::Dispatcher& dispatcher, AppCommands& commands);

}  // namespace commands::app
