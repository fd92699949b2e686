#pragma once
// Moves launch at login off the launch-agent file older versions wrote.
#include <string>

namespace platform {
class LoginItems;
class Paths;
}  // namespace platform

namespace autostart {

// Without the login-item service, sets the launch-agent item from the setting. With it,
// removes <home>/Library/LaunchAgents/<product>.plist when present and then registers
// with the service when `autostart_enabled`; otherwise leaves the login item alone.
// Failures are logged. Main thread, at start-up.
void migrate_legacy_launch_agent(platform::LoginItems& items, const platform::Paths& paths,
                                 const std::string& product_name, bool autostart_enabled);

}  // namespace autostart
