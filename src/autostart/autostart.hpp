#pragma once
// Start at login: keeps the login item in line with the `autostart_enabled` setting and
// reports its state as the Settings switch shows it. Where the login-item service is
// missing, the older launch-agent item is worked instead; at start-up a launch-agent
// file left by an older version is removed in favour of the service.
#include <expected>
#include <string>
#include <string_view>

namespace platform {
class LoginItems;
class Opener;
class Paths;
}  // namespace platform

namespace autostart {

enum class AutostartState {
  On = 0,
  Off = 1,
  NeedsApproval = 2,       // switched off (or not yet allowed) by the user: not overridden
  MoveToApplications = 3,  // runs from a place it will be moved out of: nothing changed
  DevBuild = 4,            // no app bundle to register: nothing changed
  Failed = 5,              // turning on was attempted and the item is still off
};

// "on", "off", "needs_approval", "move_to_applications", "dev_build", "failed"
std::string_view wire_name(AutostartState state);
// On, Off, NeedsApproval, … as log lines name the state.
std::string_view variant_name(AutostartState state);

struct AutostartDeps {
  platform::LoginItems& items;
  const platform::Paths& paths;
  platform::Opener& opener;
};

// The current state; never Failed and no side effects. Any thread.
AutostartState state(const AutostartDeps& deps);
// Registers or unregisters the login item and answers the state after it. Errors are
// logged, never answered: turning on that leaves the item off answers Failed.
AutostartState apply(const AutostartDeps& deps, bool enabled);
// The launch-agent item follows `enabled`; a failure is logged.
void apply_launch_agent(const AutostartDeps& deps, bool enabled);
// Once per launch after the settings are readable. Without the service the launch agent
// follows the setting; with it, <home>/Library/LaunchAgents/<product>.plist is removed
// and, when it was there and `autostart_enabled` holds, the app is registered.
void sync_on_startup(const AutostartDeps& deps, bool autostart_enabled, std::string_view product_name);
// Opens the system's Login Items settings; the error is the text the page shows.
[[nodiscard]] std::expected<void, std::string> open_login_items_settings(const AutostartDeps& deps);

}  // namespace autostart
