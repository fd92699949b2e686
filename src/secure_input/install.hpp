#pragma once
// Secure keyboard entry in the running app: the service in the app's state, its monitor
// (stopped at exit), and the commands get_secure_input_status and run_keyboard_diagnostic.
#include <functional>
#include <memory>

#include "secure_input/service.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace shortcut {
class SecureInput;
}

namespace secure_input {

struct InstallDeps {
  utils::Clock& clock;
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  std::function<void()> tray_sync;
  std::function<void(std::function<void()>)> spawn;
  // Starts blocking work on the blocking pool; false when it could not start.
  std::function<bool(std::function<void()>)> spawn_blocking;
};

// Registers the service (shadows through the app's shortcut subsystem) and the shortcut
// subsystem's view of it; the first call creates them, later ones answer the first.
// The monitor starts with start_monitor().
std::shared_ptr<SecureInputService> install(framework::App& app, InstallDeps deps);

// What the shortcut subsystem uses of secure keyboard entry; install() registered it.
std::shared_ptr<shortcut::SecureInput> shortcut_side(framework::App& app);

// Starts the monitor, which the app stops at exit. Set-up, after install().
void start_monitor(framework::App& app);

// The service install() registered; null before.
std::shared_ptr<SecureInputService> service_of(framework::App& app);

// Secure Event Input blocks the shortcuts: the recorder was refused, or the fallback could
// not give every binding its full key. False before install(). Any thread.
bool blocks_shortcuts(framework::App& app);

// Set-up, main thread, after install().
void install_commands(framework::App& app, bridge::Dispatcher& dispatcher);

}  // namespace secure_input
