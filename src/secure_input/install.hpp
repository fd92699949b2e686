#pragma once
// Secure keyboard entry in the running app: the service, its monitor (stopped at exit),
// and the commands get_secure_input_status and run_keyboard_diagnostic.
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
class Shortcuts;
}  // namespace shortcut

namespace secure_input {

struct InstallDeps {
  utils::Clock& clock;
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  std::function<void()> tray_sync;
  std::function<void(std::function<void()>)> spawn;
  // Starts blocking work on the blocking pool; false when it could not start.
  std::function<bool(std::function<void()>)> spawn_blocking;
  // The shortcut subsystem; null before it exists.
  std::function<std::shared_ptr<shortcut::Shortcuts>()> shortcuts;
};

// The service of the run with what its commands use.
struct Installed {
  std::shared_ptr<SecureInputService> service;
  // What the shortcut subsystem uses of secure keyboard entry.
  std::shared_ptr<shortcut::SecureInput> shortcut_side;
  // The blocking-pool runner the diagnostic runs on.
  std::function<bool(std::function<void()>)> spawn_blocking;
  utils::Clock& clock;
};

// Creates the service over the app's facilities, its shadows through the shortcut
// subsystem `deps.shortcuts` answers at each use. The monitor starts with start_monitor().
std::shared_ptr<Installed> install(framework::App& app, InstallDeps deps);

// Starts the monitor, which the app stops at exit. Set-up, after install().
void start_monitor(framework::App& app, std::shared_ptr<SecureInputService> service);

// Secure Event Input blocks the shortcuts: the recorder was refused, or the fallback could
// not give every binding its full key. Any thread.
bool blocks_shortcuts(SecureInputService& service);

// Set-up, main thread, after install(); `installed` is kept by the commands.
void install_commands(framework::App& app, bridge::Dispatcher& dispatcher, std::shared_ptr<Installed> installed);

}  // namespace secure_input
