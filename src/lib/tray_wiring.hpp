#pragma once
// The tray, the dictation statistics and the permissions report in the running app.
namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}

namespace lib {

struct CoreDeps;

// Core initialisation, before the icon is built: the tray's empty state and what it reads.
void install_tray(framework::App& app, CoreDeps& deps);

// The tray's, the statistics' and the permissions' commands.
void install_tray_commands(framework::App& app, bridge::Dispatcher& dispatcher, CoreDeps& deps);

}  // namespace lib
