#pragma once
// What dictation needs from the system — microphone access, Accessibility trust and, with
// the app's own hotkey engine, a running event tap — as one report for the onboarding
// and settings pages, and the System Settings page to send the user to.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/permissions.hpp"

namespace bridge {
class Dispatcher;
}
namespace platform {
class Opener;
}

namespace permissions {

enum class MicAccess { NotDetermined, Restricted, Denied, Granted };
enum class SettingsPane { Microphone, Accessibility, Notifications, LoginItems, Keyboard };

struct PermissionsReport {
  MicAccess mic = MicAccess::NotDetermined;
  bool accessibility = false;
  bool hotkey_ready = false;
  bool operator==(const PermissionsReport&) const = default;
};

struct PermissionsDeps {
  platform::Permissions& permissions;
  platform::Opener& opener;
  std::string bundle_id;  // of the packaged configuration, for the Notifications page
  // The own engine's event tap is running (the run's TAP_READY).
  std::function<bool()> tap_ready;
  // The Accessibility watchdog's last state: 0 not known yet, 1 trusted, 2 not trusted.
  std::function<std::uint8_t()> ax_trust_state;
  // The own engine has been started in this process (its state is registered).
  std::function<bool()> olvo_keys_started;
};

MicAccess mic_access(const platform::Permissions& permissions);
std::string_view mic_access_name(MicAccess access);  // "not_determined" …

PermissionsReport permissions_report(const PermissionsDeps& deps);
std::string report_json(const PermissionsReport& report);

std::string settings_pane_url(SettingsPane pane, std::string_view bundle_id);
// Errors: the opener's text.
[[nodiscard]] std::expected<void, std::string> open_settings_pane(const PermissionsDeps& deps, SettingsPane pane);
[[nodiscard]] std::expected<void, std::string> open_accessibility_settings(const PermissionsDeps& deps);

// get_permissions, open_settings_pane and open_accessibility_settings; `deps` outlives
// the dispatcher.
void install_permissions_commands(bridge::Dispatcher& dispatcher, const PermissionsDeps& deps);

}  // namespace permissions
