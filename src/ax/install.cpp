/*
 * Joins the accessibility watchdog and the accessibility commands to the running app. The hooks
 * combine permission checks, telemetry and state events with callbacks moved out of the shell's
 * set. The lambdas hold references to the app and the telemetry buffer, so both must outlive the
 * hooks and the dispatcher's handlers.
 */
#include "ax/install.hpp"

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "platform/opener.hpp"
#include "platform/permissions.hpp"
#include "telemetry/buffer.hpp"

namespace ax {

namespace {

constexpr const char* ACCESSIBILITY_PANE = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// Matches by exact text; a name other than these two is ignored without a log line.
void record_usage(telemetry::Buffer& telemetry, std::string_view name) {
  if (name == "ax_revoked") telemetry.event(telemetry::AxRevoked{});
  if (name == "perm_ax_granted") telemetry.event(telemetry::PermAxGranted{});
}

}  // namespace

WatchdogHooks app_watchdog_hooks(framework::App& app, ShellHooks shell, telemetry::Buffer& telemetry) {
  WatchdogHooks hooks;
  hooks.trusted = [&app] { return app.platform().permissions.accessibility_trusted(); };
  hooks.watch_trust = [&app](std::function<void()> changed) -> std::shared_ptr<void> {
    auto watch = app.platform().permissions.watch_accessibility(std::move(changed));
    // A watch that could not be set up becomes a null handle for the caller to check.
    if (!watch) return nullptr;
    // Moved into a shared_ptr<void>, the subscription lives until the last copy of the handle
    // goes, and the hook's type need not name it.
    return std::make_shared<platform::Subscription>(std::move(*watch));
  };
  hooks.stop_hotkey_engine = std::move(shell.stop_hotkey_engine);
  hooks.restart_hotkey_engine = std::move(shell.restart_hotkey_engine);
  hooks.cancel_recording = std::move(shell.cancel_recording);
  hooks.usage_event = [&telemetry](std::string_view name) { record_usage(telemetry, name); };
  hooks.notify = std::move(shell.notify);
  hooks.show_main_window = std::move(shell.show_main_window);
  // The result of the emit is deliberately discarded, so a failed event does not reach the
  // watchdog.
  hooks.emit_state = [&app](const std::string& payload) { (void)app.emit("ax-state-event", payload); };
  hooks.tray_sync = std::move(shell.tray_sync);
  return hooks;
}

void install_commands(framework::App& app, bridge::Dispatcher& dispatcher) {
  // A fresh check per request: the page may ask before the watchdog's first poll.
  dispatcher.set(bridge::CommandId::get_ax_state, [&app](bridge::Call call) {
    call.resolve_json(ax_state_json(app.platform().permissions.accessibility_trusted()));
  });
  dispatcher.set(bridge::CommandId::open_accessibility_settings, [&app](bridge::Call call) {
    auto opened = app.platform().opener.open(ACCESSIBILITY_PANE);
    if (!opened) return call.reject_text(opened.error().detail);
    call.resolve_null();
  });
}

}  // namespace ax
