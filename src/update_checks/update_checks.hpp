#pragma once
// The native half of self-updating. The pages check, download and install through the
// updater; this side decides whether checks may run (the lock and the user's setting),
// asks the pages to check on demand and every six hours, asks them to restart into a
// downloaded update once the user is away, shows a found update in the tray with one
// notification per new version, and keeps the three update settings.
#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class IdleTime;
class Paths;
}  // namespace platform

namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace update_checks {

class UpdateLock;

inline constexpr std::string_view CHECK_EVENT = "check-for-updates";
inline constexpr std::string_view PERIODIC_CHECK_EVENT = "check-for-updates-periodic";
inline constexpr std::string_view RESTART_EVENT = "restart-into-update";

// The input idle time after which a waiting update may restart the app.
inline constexpr double RESTART_IDLE_SECONDS = 600.0;

// What the update checks need of the tray.
class UpdateTray {
 public:
  virtual ~UpdateTray() = default;
  // Stores tray::UPDATE_READY (the version of the ready update, or none) and recomputes
  // the tray's menu from it.
  virtual void set_update_ready(std::optional<std::string> version) = 0;
  // tray::BUSY: a dictation is recording or transcribing.
  virtual bool busy() const = 0;
};

// The update-ready notification text of the tray texts for the app language, "{version}"
// unfilled.
std::string update_ready_text(std::string_view app_language, bool show_tray_icon);

// A version the pages may report: at most 32 bytes of ASCII digits and full stops, not
// empty, and newer than `running` when both are compared by their numeric components
// ("4.0.0.1" and "10" are newer than "4.0.0"; "4.0" is the same version). Anything else
// means "no update".
std::optional<std::string> ready_version(const std::optional<std::string>& version, std::string_view running);

struct UpdateDeps {
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  UpdateTray& tray;
  // Posts a system notification with this body under the app's fixed title; failures are
  // the poster's to log.
  std::function<void(const std::string& body)> notify;
  platform::IdleTime& idle;
  platform::Paths& paths;
  UpdateLock& lock;
  // UPDATE_DOWNLOADED: a downloaded update waits for the restart into it. Shared with the
  // dispatch, which answers set_update_downloaded itself.
  std::atomic<bool>& downloaded;
  std::string running_version;  // the version this process runs
};

// Every member is safe from any thread; commands run on the dispatch thread, the ticks on
// the update threads.
class UpdateChecks {
 public:
  explicit UpdateChecks(UpdateDeps deps) : deps_(std::move(deps)) {}

  // Commands. Errors are the texts the page receives.
  [[nodiscard]] std::expected<void, std::string> trigger_update_check();
  bool is_update_checks_locked();
  [[nodiscard]] std::expected<void, std::string> change_update_checks_setting(bool enabled);
  [[nodiscard]] std::expected<void, std::string> change_show_whats_new_on_update_setting(bool enabled);
  [[nodiscard]] std::expected<void, std::string> change_whats_new_last_seen_version_setting(std::string_view version);
  void set_update_ready(const std::optional<std::string>& version, bool first_sighting);
  void set_update_downloaded(bool downloaded) { deps_.downloaded.store(downloaded); }
  bool update_install_blocked() const;
  [[nodiscard]] std::expected<void, std::string> mark_update_restart();

  // One six-hourly tick: asks the pages to check when checks are on and unlocked.
  void periodic_tick();
  // One minute of the restart watcher: asks the pages once per reported download to
  // restart, when the user has been idle at least 600 s and no dictation runs.
  void restart_watch_tick();

 private:
  bool checks_allowed();

  UpdateDeps deps_;
};

}  // namespace update_checks
