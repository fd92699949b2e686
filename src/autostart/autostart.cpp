/*
 * Reads and switches the login item and reduces what the system reports to one AutostartState.
 * state() only queries; apply() queries, switches the item if the app's location allows it, then
 * queries again, so its answer reflects the system and not the request. Where the service is
 * unavailable, changes go through apply_launch_agent() instead. sync_on_startup() clears out an
 * old launch-agent file and goes on to apply() only when it really removed one. Nothing is cached
 * here between calls.
 */
#include "autostart/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "logging/log.hpp"
#include "platform/login_items.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"
#include "settings/store.hpp"
#include "utils/debug_fmt.hpp"
#include "utils/io_error.hpp"

namespace autostart {
namespace {

using platform::LoginItemStatus;

// The login-item service's own steps log under their own target.
constexpr const char* SERVICE_TARGET = "mirn_app_lib::autostart::macos";
constexpr const char* LOGIN_ITEMS_PANE = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

// __FILE__ and __LINE__ expand inside this helper, so its log records carry this position and not
// the caller's.
template <typename... Args>
void service_log(logging::Level level, fmt::format_string<Args...> format, Args&&... args) {
  ::logging::log(level, SERVICE_TARGET, __FILE__, __LINE__, format, std::forward<Args>(args)...);
}

// A status that cannot be read counts as not registered.
LoginItemStatus status_of(const platform::LoginItems& items) {
  auto status = items.status();
  return status ? *status : LoginItemStatus::NotRegistered;
}

// Turns the item on or off as the service asks; the error's text when that failed.
std::optional<std::string> switch_item(platform::LoginItems& items, bool enabled) {
  const auto status = status_of(items);
  if (enabled) {
    // Only Enabled counts as done; an item that awaits approval is registered again.
    if (status == LoginItemStatus::Enabled) return std::nullopt;
    auto registered = items.register_app();
    if (!registered) return registered.error().detail;
    service_log(logging::Level::Info, "Registered login item via SMAppService");
    return std::nullopt;
  }
  // An unreadable status arrives here as NotRegistered, so turning off then does nothing, while
  // turning on would still try. An item awaiting approval is not skipped and gets unregistered.
  if (status == LoginItemStatus::NotRegistered || status == LoginItemStatus::NotFound) return std::nullopt;
  auto unregistered = items.unregister_app();
  if (!unregistered) return unregistered.error().detail;
  service_log(logging::Level::Info, "Unregistered login item via SMAppService");
  return std::nullopt;
}

}  // namespace

// The command handlers put this text between JSON quotes without escaping it, so the names must
// stay free of quotes and backslashes.
std::string_view wire_name(AutostartState state) {
  switch (state) {
    case AutostartState::On: return "on";
    case AutostartState::Off: return "off";
    case AutostartState::NeedsApproval: return "needs_approval";
    case AutostartState::MoveToApplications: return "move_to_applications";
    case AutostartState::DevBuild: return "dev_build";
    case AutostartState::Failed: return "failed";
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets the compiler
  // warn when a new state is not handled.
  return "off";
}

std::string_view variant_name(AutostartState state) {
  switch (state) {
    case AutostartState::On: return "On";
    case AutostartState::Off: return "Off";
    case AutostartState::NeedsApproval: return "NeedsApproval";
    case AutostartState::MoveToApplications: return "MoveToApplications";
    case AutostartState::DevBuild: return "DevBuild";
    case AutostartState::Failed: return "Failed";
  }
  return "Off";
}

AutostartState state(const AutostartDeps& deps) {
  if (!deps.items.service_available()) {
    // Without the service the app's location is not looked at, so the answer is On or Off only.
    auto status = deps.items.status();
    return status && *status == LoginItemStatus::Enabled ? AutostartState::On : AutostartState::Off;
  }
  const std::string executable = deps.paths.executable().string();
  const auto status = deps.items.status();
  // Where the app runs from decides before anything the service says.
  if (!settings::runs_from_app_bundle(executable)) return AutostartState::DevBuild;
  if (settings::runs_from_transient_location(executable)) return AutostartState::MoveToApplications;
  // The location checks come first, so an unreadable status matters only for an app that runs from
  // a lasting place.
  if (!status) return AutostartState::Off;
  switch (*status) {
    case LoginItemStatus::Enabled: return AutostartState::On;
    case LoginItemStatus::RequiresApproval: return AutostartState::NeedsApproval;
    default: return AutostartState::Off;
  }
}

AutostartState apply(const AutostartDeps& deps, bool enabled) {
  if (!deps.items.service_available()) {
    apply_launch_agent(deps, enabled);
    return state(deps);
  }
  const auto before = state(deps);
  // These two states come from where the app runs, so registering could not change them.
  if (before == AutostartState::MoveToApplications || before == AutostartState::DevBuild) return before;
  const auto error = switch_item(deps.items, enabled);
  const auto now = state(deps);
  // Turning on that ends in NeedsApproval is not a failure: the item exists and waits for the
  // user. Only a plain Off after the attempt becomes Failed.
  const bool still_off = enabled && now == AutostartState::Off;
  if (error || still_off) {
    // Both conditions share this line: without an error text, the service reported success and yet
    // the item is still off.
    LOG_WARN("login item (enabled={}): {}, now {}", enabled,
             error ? utils::debug_err_text(*error) : std::string(utils::DEBUG_OK_UNIT), variant_name(now));
  }
  return still_off ? AutostartState::Failed : now;
}

// Unlike switch_item(), this does not look at the current status first; it registers or
// unregisters on each call.
void apply_launch_agent(const AutostartDeps& deps, bool enabled) {
  auto applied = enabled ? deps.items.register_app() : deps.items.unregister_app();
  if (!applied) LOG_WARN("Failed to apply autostart setting (enabled={}): {}", enabled, applied.error().detail);
}

void sync_on_startup(const AutostartDeps& deps, bool autostart_enabled, std::string_view product_name) {
  if (!deps.items.service_available()) {
    apply_launch_agent(deps, autostart_enabled);
    return;
  }
  auto home = deps.paths.home();
  if (!home) return;
  const auto legacy = *home / "Library" / "LaunchAgents" / (std::string(product_name) + ".plist");
  if (::unlink(legacy.c_str()) != 0) {
    // Saved at once, because the calls that build the log line may overwrite errno.
    const int err = errno;
    if (err != ENOENT) {
      LOG_WARN("Failed to remove legacy launch agent {}: {}", utils::debug_path(legacy.string()),
               utils::IoError::from_errno(err).to_string());
    }
    // A missing file is the normal case once the move is done. Stopping here means the stored
    // setting does not re-register an item at each launch.
    return;
  }
  service_log(logging::Level::Info, "Removed legacy autostart launch agent {}", utils::debug_path(legacy.string()));
  // The result can be dropped because apply() logs its own failures.
  if (autostart_enabled) (void)apply(deps, true);
}

std::expected<void, std::string> open_login_items_settings(const AutostartDeps& deps) {
  // Without the service there is no settings call to use, so the pane's URL goes to the opener;
  // both routes report an error in the same form.
  auto opened = deps.items.service_available() ? deps.items.open_settings() : deps.opener.open(LOGIN_ITEMS_PANE);
  if (!opened) return std::unexpected(opened.error().detail);
  return {};
}

}  // namespace autostart
