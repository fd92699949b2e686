#pragma once
// The tray, the dictation statistics and the permissions report in the running app.
#include <cstdint>
#include <memory>

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace tray {
struct TrayRuntime;
}

namespace lib {

struct CoreDeps;

// Core initialisation, before the icon is built: the tray's empty state and what it reads.
void install_tray(framework::App& app, CoreDeps& deps);

// The tray state install_tray registered; null before. Any thread.
std::shared_ptr<tray::TrayRuntime> tray_runtime(framework::App& app);
// tray::sync and tray::set_state of the registered tray; nothing before install_tray.
// Any thread.
void tray_sync(framework::App& app);
void tray_set_state(framework::App& app, std::uint8_t activity);

// The tray's, the statistics' and the permissions' commands.
void install_tray_commands(framework::App& app, bridge::Dispatcher& dispatcher, CoreDeps& deps);

}  // namespace lib
