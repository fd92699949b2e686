/*
 * Reports the system permissions dictation depends on and opens the matching System Settings page.
 * A get_permissions call reads the current state through PermissionsDeps, turns it into a
 * PermissionsReport and answers with its JSON. The two opening commands go from a pane to its URL
 * and on to the opener, and pass a failure back to the page as text. The commands keep a pointer
 * to the dependencies, so those must stay in place while the dispatcher can call them.
 */
#include "permissions/permissions.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/write.hpp"
#include "platform/opener.hpp"
#include "utils/error_codes.hpp"

namespace permissions {

namespace {

struct PaneName {
  SettingsPane pane;
  std::string_view name;
};

// Maps the names the pages send to panes. The error text in read_pane lists the same names by
// hand, so a new pane needs both, and a URL in settings_pane_url.
constexpr std::array<PaneName, 5> PANES = {{
    {SettingsPane::Microphone, "Microphone"},
    {SettingsPane::Accessibility, "Accessibility"},
    {SettingsPane::Notifications, "Notifications"},
    {SettingsPane::LoginItems, "LoginItems"},
    {SettingsPane::Keyboard, "Keyboard"},
}};

std::optional<SettingsPane> pane_named(std::string_view name) {
  for (const auto& p : PANES) {
    if (p.name == name) return p.pane;
  }
  return std::nullopt;
}

// A pane as the pages send it: "Keyboard", or {"Keyboard": null}. Names are case-sensitive.
utils::Result<SettingsPane> read_pane(const json::Value& value) {
  std::optional<SettingsPane> pane;
  if (value.is_string()) {
    // An unknown name leaves pane empty and ends in the same error as a value of the wrong shape.
    pane = pane_named(value.get_ref<const std::string&>());
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    // The object form needs exactly one key with a null value: {"Keyboard": 1} and an object with
    // two keys are both refused.
    pane = pane_named(value.begin().key());
  }
  if (!pane) {
    return utils::fail(utils::INVALID,
                       "unknown variant, expected one of `Microphone`, `Accessibility`, `Notifications`, "
                       "`LoginItems`, `Keyboard`");
  }
  return *pane;
}

}  // namespace

MicAccess mic_access(const platform::Permissions& permissions) {
  switch (permissions.microphone_status()) {
    case platform::MicStatus::Restricted:
      return MicAccess::Restricted;
    case platform::MicStatus::Denied:
      return MicAccess::Denied;
    case platform::MicStatus::Authorised:
      return MicAccess::Granted;
    // A status other than the three above counts as not determined, so the page does not take it
    // for a grant or a refusal.
    default:
      return MicAccess::NotDetermined;
  }
}

std::string_view mic_access_name(MicAccess access) {
  switch (access) {
    case MicAccess::Restricted:
      return "restricted";
    case MicAccess::Denied:
      return "denied";
    case MicAccess::Granted:
      return "granted";
    default:
      return "not_determined";
  }
}

PermissionsReport permissions_report(const PermissionsDeps& deps) {
  PermissionsReport report;
  report.mic = mic_access(deps.permissions);
  report.accessibility = deps.permissions.accessibility_trusted();
  // Without Accessibility the tap cannot run and waiting for it would only block the
  // onboarding; with the framework's backend alone there is no tap to wait for.
  if (deps.tap_ready()) {
    // A running tap settles it, whatever the watchdog last said about trust.
    report.hotkey_ready = true;
  } else if (deps.ax_trust_state() == 2) {
    report.hotkey_ready = true;
  } else {
    // Here trust is 1 or still unknown (0). With the own engine started the answer is false until
    // its tap runs; if it was not started the answer is true at once.
    report.hotkey_ready = !deps.olvo_keys_started();
  }
  return report;
}

// With everything in place the result is
// {"mic":"granted","accessibility":true,"hotkey_ready":true}.
std::string report_json(const PermissionsReport& report) {
  json::OrderedValue out = {{"mic", std::string(mic_access_name(report.mic))},
                            {"accessibility", report.accessibility},
                            {"hotkey_ready", report.hotkey_ready}};
  return json::dump(out);
}

std::string settings_pane_url(SettingsPane pane, std::string_view bundle_id) {
  switch (pane) {
    case SettingsPane::Microphone:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    case SettingsPane::Accessibility:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    case SettingsPane::Notifications:
      // The one page that takes the bundle id, to open at this app's own entry.
      return "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=" + std::string(bundle_id);
    case SettingsPane::LoginItems:
      return "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
    case SettingsPane::Keyboard:
      return "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";
  }
  // Reached only by a value outside the enum, since each named pane returns above.
  return {};
}

std::expected<void, std::string> open_settings_pane(const PermissionsDeps& deps, SettingsPane pane) {
  auto opened = deps.opener.open(settings_pane_url(pane, deps.bundle_id));
  // The detail is preferred as the error text; when it is empty the code stands in, so the page
  // still gets something to show.
  if (!opened) return std::unexpected(opened.error().detail.empty() ? opened.error().code : opened.error().detail);
  return {};
}

std::expected<void, std::string> open_accessibility_settings(const PermissionsDeps& deps) {
  return open_settings_pane(deps, SettingsPane::Accessibility);
}

void install_permissions_commands(bridge::Dispatcher& dispatcher, const PermissionsDeps& deps) {
  const auto* d = &deps;
  dispatcher.set(bridge::CommandId::get_permissions,
                 [d](bridge::Call call) { call.resolve_json(report_json(permissions_report(*d))); });
  dispatcher.set(bridge::CommandId::open_settings_pane, [d](bridge::Call call) {
    auto pane = call.arg("pane", read_pane);
    // A bad argument is rejected with the structured error from reading it, before anything is
    // opened; a failure to open carries plain text and so goes through reject_text.
    if (!pane) return call.reject(pane.error());
    auto opened = open_settings_pane(*d, *pane);
    if (!opened) return call.reject_text(opened.error());
    call.resolve_null();
  });
  dispatcher.set(bridge::CommandId::open_accessibility_settings, [d](bridge::Call call) {
    auto opened = open_accessibility_settings(*d);
    if (!opened) return call.reject_text(opened.error());
    call.resolve_null();
  });
}

}  // namespace permissions
