/*
 * Models one tray icon as a plain state record that the app's calls edit and state() copies out.
 * create() must come first: the setters fail with NOT_FOUND until then and again after destroy().
 * Each setter logs before checking this, so a call made without an icon still shows in the log.
 * Clicks bypass the record and go straight to the menu subscribers.
 */
#include "platform/sim/sim_tray.hpp"

#include "utils/error_codes.hpp"

namespace platform::sim {

namespace {
PlatformError no_tray() {
  return PlatformError{utils::NOT_FOUND, "no tray icon"};
}
}  // namespace

PResult<void> SimTray::create(const TrayIconSpec& spec) {
  if (auto error = recorder_.record("tray.create", spec.icon.string())) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  // Values follow the field order of SimTrayState, so reordering its fields changes their meaning
  // here. Creating again replaces the whole record, which empties the menu and makes the icon
  // visible.
  state_ = SimTrayState{true, true, spec.icon, spec.template_image, spec.tooltip, {}};
  return {};
}

bool SimTray::created() const {
  std::lock_guard lock(mutex_);
  return state_.created;
}

// Independent of created(): create() does not consult it, so an icon can exist while no host is
// present.
bool SimTray::host_present() const {
  std::lock_guard lock(mutex_);
  return host_present_;
}

PResult<void> SimTray::set_icon(const std::filesystem::path& icon, bool template_image) {
  if (auto error = recorder_.record("tray.set_icon", icon.string())) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (!state_.created) return std::unexpected(no_tray());
  state_.icon = icon;
  state_.template_image = template_image;
  return {};
}

PResult<void> SimTray::set_tooltip(const std::string& tooltip) {
  if (auto error = recorder_.record("tray.set_tooltip", tooltip)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (!state_.created) return std::unexpected(no_tray());
  state_.tooltip = tooltip;
  return {};
}

PResult<void> SimTray::set_menu(const std::vector<TrayMenuItem>& items) {
  // Only the item count is logged; the items themselves are read through state().
  if (auto error = recorder_.record("tray.set_menu", std::to_string(items.size()))) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (!state_.created) return std::unexpected(no_tray());
  state_.menu = items;
  return {};
}

PResult<void> SimTray::set_visible(bool visible) {
  if (auto error = recorder_.record("tray.set_visible", visible ? "true" : "false")) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (!state_.created) return std::unexpected(no_tray());
  state_.visible = visible;
  return {};
}

void SimTray::destroy() {
  // The recorder's result is dropped because this call cannot report failure; the state is reset
  // either way.
  recorder_.record("tray.destroy");
  std::lock_guard lock(mutex_);
  // Subscribers and the host flag live outside this record and survive, so a later create() keeps
  // the same listeners.
  state_ = SimTrayState{};
}

Subscription SimTray::subscribe_menu(std::function<void(const std::string&)> fn) {
  return subscribers_.add(std::move(fn));
}

void SimTray::set_host_present(bool present) {
  std::lock_guard lock(mutex_);
  host_present_ = present;
}

void SimTray::click(const std::string& id) {
  recorder_.record("tray.click", id);
  // The id is not checked against the menu, nor is an icon required. The lock is not held, so a
  // subscriber may call back into the tray.
  subscribers_.notify(id);
}

SimTrayState SimTray::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace platform::sim
