/*
 * Replaces the old launch-agent file with a registration at the login-item service, using the
 * success of unlink() as the sign that there was something to move.
 */
#include "autostart/legacy.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logging/log.hpp"
#include "platform/login_items.hpp"
#include "platform/paths.hpp"

namespace autostart {

void migrate_legacy_launch_agent(platform::LoginItems& items, const platform::Paths& paths,
                                 const std::string& product_name, bool autostart_enabled) {
  if (!items.service_available()) {
    auto applied = autostart_enabled ? items.register_app() : items.unregister_app();
    if (!applied) LOG_WARN("Failed to apply launch agent: {}", applied.error().detail);
    return;
  }
  auto home = paths.home();
  // Without a home directory the file cannot be located, so nothing is registered either.
  if (!home) return;
  auto legacy = *home / "Library" / "LaunchAgents" / (product_name + ".plist");
  if (::unlink(legacy.c_str()) != 0) {
    if (errno != ENOENT) LOG_WARN("Failed to remove legacy launch agent {}: {}", legacy.string(), std::strerror(errno));
    // Covers both a missing file and a failed removal; registering after the latter could leave
    // two login entries.
    return;
  }
  LOG_INFO("Removed legacy autostart launch agent {}", legacy.string());
  if (!autostart_enabled) return;
  if (auto registered = items.register_app(); !registered) {
    LOG_WARN("Failed to register launch at login: {}", registered.error().detail);
  }
}

}  // namespace autostart
