#pragma once
// The only way into the stored settings record: every reader gets a complete, current
// copy (first-run defaults, field-by-field salvage of a damaged record, the one-time
// schema migrations, missing default bindings), and writers store whole records.
//
// Read-modify-write goes through update(), which holds the process-wide settings lock
// from the read to the save, so two changes made at once both survive.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_settings.hpp"
#include "utils/error.hpp"

namespace kv_store {
class Registry;
class Store;
}  // namespace kv_store

namespace settings {

// The hotkey policy's verdict on a proposed key; owned by the shortcut subsystem.
struct HotkeyCheck {
  std::string normalized;
  std::string verdict;  // "ok", "warn" or "reject"
  std::optional<std::string> code;
};

class HotkeyPolicy {
 public:
  virtual ~HotkeyPolicy() = default;
  virtual HotkeyCheck check(std::string_view proposed, std::string_view cancel_key) const = 0;
};

class SettingsStore {
 public:
  // Both are borrowed for the store's life. `policy` is null until the shortcut subsystem
  // supplies one; records that need it for their migration are then left as stored.
  SettingsStore(kv_store::Registry& registry, const HotkeyPolicy* policy);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Always a complete record; any thread. Writes back (at most one file write) only when
  // it salvaged, migrated or added bindings. Without an application data folder: the
  // first-run record, nothing written, one warning per process.
  AppSettings get_settings();

  // Stores the whole record; a failure is only logged ("settings save failed: {}") and the
  // store keeps the previous record.
  void write_settings(const AppSettings& settings);

  // Codes: "settings_store_unavailable", "settings_invalid", "settings_save_failed"; after
  // a failure the store holds what it held before.
  [[nodiscard]] utils::Result<void> store_settings(const AppSettings& settings);

  // Reads, changes and stores the record under the settings lock; answers the record as
  // stored or store_settings' code. `change` runs with the lock held: it must not call
  // into the settings store, wait, or call other modules.
  [[nodiscard]] utils::Result<AppSettings> update(const std::function<void(AppSettings&)>& change);
  // As update, but stores only when `change` answers true; answers whether it stored.
  [[nodiscard]] utils::Result<bool> update_if(const std::function<bool(AppSettings&)>& change);
  // update for callers that only log a failure, as write_settings does.
  void update_logged(const std::function<void(AppSettings&)>& change);
  // update for the change commands: a failure is logged as update_logged does and its
  // code ("settings_save_failed", …) answered, so the page learns the value was not kept.
  [[nodiscard]] std::expected<void, std::string> apply_change(const std::function<void(AppSettings&)>& change);

  Bindings get_bindings();

  // get_settings plus the two lines that mark each initialisation of the shortcuts.
  AppSettings load_and_log_settings();

 private:
  std::shared_ptr<kv_store::Store> open_store();
  AppSettings get_settings_locked();
  AppSettings read_or_repair_locked(kv_store::Store& store);
  utils::Result<void> store_settings_locked(const AppSettings& settings);

  kv_store::Registry& registry_;
  const HotkeyPolicy* policy_;
  std::mutex mutex_;  // the settings lock: every write path holds it
  std::atomic<bool> warned_unavailable_{false};
};

// The executable's path lies inside an application bundle (…/Name.app/Contents/MacOS/x).
bool runs_from_app_bundle(std::string_view path);
// The executable's path lies where the application may be moved out of: a translocated
// copy, a download folder, a mounted volume or a temporary location.
bool runs_from_transient_location(std::string_view path);

}  // namespace settings
