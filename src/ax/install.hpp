#pragma once
// The Accessibility watchdog in the running app: its hooks over the app's parts and the
// two commands of the grant.
#include <functional>
#include <string>

#include "ax/watchdog.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace telemetry {
class Buffer;
}

namespace ax {

// What the app shell lends the watchdog (each any thread).
struct ShellHooks {
  std::function<void()> show_main_window;
  std::function<void(const std::string& body)> notify;
  // Cancels the running dictation when one records, dropping its samples.
  std::function<void()> cancel_recording;
  std::function<void()> tray_sync;
  // Stops the own hotkey engine's manager and waits for it, and restarts the engine; both
  // do nothing when the own engine was never started.
  std::function<void()> stop_hotkey_engine;
  std::function<void()> restart_hotkey_engine;
};

// The watchdog's hooks in the app: the grant from the permissions facility, the event to
// every window, usage events into the run's `telemetry`, the rest from `shell`. `app` and
// `telemetry` are borrowed for the run.
WatchdogHooks app_watchdog_hooks(framework::App& app, ShellHooks shell, telemetry::Buffer& telemetry);

// get_ax_state and open_accessibility_settings. Set-up, main thread.
void install_commands(framework::App& app, bridge::Dispatcher& dispatcher);

}  // namespace ax
