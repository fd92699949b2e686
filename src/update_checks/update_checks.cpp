#include "update_checks/update_checks.hpp"

#include <cmath>
#include <compare>
#include <string>

#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "logging/log.hpp"
#include "platform/idle_time.hpp"
#include "platform/paths.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "update_checks/restart_marker.hpp"
#include "tray_i18n/tray_i18n.hpp"
#include "update_checks/texts.hpp"
#include "update_checks/update_lock.hpp"
#include "utils/unicode.hpp"

namespace update_checks {
namespace {

constexpr std::size_t MAX_VERSION_BYTES = 32;

// Components compare as numbers of any length; a missing or empty component counts as 0.
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& rest) {
    const auto dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    while (!part.empty() && part.front() == '0') part.remove_prefix(1);
    return part;
  };
  while (!a.empty() || !b.empty()) {
    const std::string_view x = next(a);
    const std::string_view y = next(b);
    if (x.size() != y.size()) return x.size() <=> y.size();
    if (const int c = x.compare(y); c != 0) return c <=> 0;
  }
  return std::strong_ordering::equal;
}

bool version_text(std::string_view text) {
  if (text.empty() || text.size() > MAX_VERSION_BYTES) return false;
  for (char c : text) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

void emit_ignoring_failure(settings::Emitter& emitter, std::string_view event) {
  (void)emitter.emit(event, "null");
}

}  // namespace

std::string update_ready_text(std::string_view app_language, bool show_tray_icon) {
  auto texts = tray_i18n::tr(app_language);
  return show_tray_icon ? std::move(texts.updateNotice) : std::move(texts.updateNoticeNoTray);
}

std::optional<std::string> ready_version(const std::optional<std::string>& version, std::string_view running) {
  if (!version || !version_text(*version)) return std::nullopt;
  // Announcing the running version, or an older one, as an update would be a false alarm.
  if (compare_versions(*version, running) != std::strong_ordering::greater) return std::nullopt;
  return version;
}

bool UpdateChecks::checks_allowed() {
  if (!deps_.store.get_settings().update_checks_enabled) return false;
  return !deps_.lock.locked();
}

std::expected<void, std::string> UpdateChecks::trigger_update_check() {
  if (!checks_allowed()) return {};
  if (auto sent = deps_.emitter.emit(CHECK_EVENT, "null"); !sent) {
    return std::unexpected(sent.error().detail.empty() ? sent.error().code : sent.error().detail);
  }
  return {};
}

bool UpdateChecks::is_update_checks_locked() { return deps_.lock.locked(); }

std::expected<void, std::string> UpdateChecks::change_update_checks_setting(bool enabled) {
  if (deps_.lock.locked()) return std::unexpected(std::string(texts::LOCKED_REFUSAL));
  auto stored = deps_.store.apply_change([enabled](settings::AppSettings& s) { s.update_checks_enabled = enabled; });
  if (!stored) return stored;
  settings::emit_settings_changed(deps_.emitter, "update_checks_enabled", json::Value(enabled));
  return {};
}

std::expected<void, std::string> UpdateChecks::change_show_whats_new_on_update_setting(bool enabled) {
  auto stored = deps_.store.apply_change([enabled](settings::AppSettings& s) { s.show_whats_new_on_update = enabled; });
  if (!stored) return stored;
  settings::emit_settings_changed(deps_.emitter, "show_whats_new_on_update", json::Value(enabled));
  return {};
}

std::expected<void, std::string> UpdateChecks::change_whats_new_last_seen_version_setting(std::string_view version) {
  const std::string trimmed(utils::trim(version));
  if (auto stored = deps_.store.apply_change(
          [&trimmed](settings::AppSettings& s) { s.whats_new_last_seen_version = trimmed; });
      !stored) {
    return stored;
  }
  settings::emit_settings_changed(deps_.emitter, "whats_new_last_seen_version", json::Value(trimmed));
  return {};
}

void UpdateChecks::set_update_ready(const std::optional<std::string>& version, bool first_sighting) {
  auto ready = ready_version(version, deps_.running_version);
  if (ready && first_sighting) {
    const auto s = deps_.store.get_settings();
    const std::string body =
        tray_i18n::fill_placeholders(update_ready_text(s.app_language, s.show_tray_icon), {{"version", *ready}});
    deps_.notify(body);
  }
  deps_.tray.set_update_ready(std::move(ready));
}

bool UpdateChecks::update_install_blocked() const {
  const auto executable = deps_.paths.executable();
  if (executable.empty()) return false;
  return settings::runs_from_transient_location(executable.native());
}

std::expected<void, std::string> UpdateChecks::mark_update_restart() {
  return update_checks::mark_update_restart(deps_.paths);
}

void UpdateChecks::periodic_tick() {
  if (!checks_allowed()) return;
  emit_ignoring_failure(deps_.emitter, PERIODIC_CHECK_EVENT);
}

void UpdateChecks::restart_watch_tick() {
  if (!deps_.downloaded.load()) return;
  if (!checks_allowed()) return;
  if (deps_.tray.busy()) return;
  const double idle = deps_.idle.seconds_since_input();
  if (!std::isfinite(idle) || idle < RESTART_IDLE_SECONDS) return;
  // Cleared before asking, so one reported download gets one request.
  deps_.downloaded.store(false);
  LOG_INFO("User idle for {:.0f} s with an update downloaded; asking the UI to restart into it", idle);
  emit_ignoring_failure(deps_.emitter, RESTART_EVENT);
}

}  // namespace update_checks
