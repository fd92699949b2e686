/*
 * Serves copies of one settings record kept under a single key, and repairs it on the way out when
 * needed. A read first tries without the lock and returns if the record is readable and current;
 * otherwise it takes the lock, reads again, repairs and writes back. Changes hold the same lock
 * from read to save. Methods ending in _locked expect the caller to hold it already, because the
 * mutex is not recursive.
 */
#include "settings/store.hpp"

#include <nlohmann/json.hpp>

#include "kv_store/store.hpp"
#include "logging/log.hpp"
#include "settings/repair.hpp"
#include "settings/texts.hpp"

namespace settings {
namespace {

using Json = json::Value;
using namespace std::chrono_literals;

constexpr auto AUTOSAVE_DELAY = 100ms;
const std::string KEY{texts::STORE_KEY};

}  // namespace

SettingsStore::SettingsStore(kv_store::Registry& registry, const HotkeyPolicy* policy)
    : registry_(registry), policy_(policy) {}

SettingsStore::~SettingsStore() = default;

std::shared_ptr<kv_store::Store> SettingsStore::open_store() {
  auto store = registry_.open(texts::STORE_FILE, AUTOSAVE_DELAY);
  if (store) return *store;
  // exchange answers the old value, so only the first failure logs, even when several threads fail
  // at once.
  if (!warned_unavailable_.exchange(true)) {
    LOG_WARN("Settings store unavailable ({}); using the first-run settings", store.error().detail);
  }
  return nullptr;
}

AppSettings SettingsStore::get_settings() {
  const auto store = open_store();
  if (!store) return get_default_settings();
  // The common case reads without the lock; anything that writes back takes it and
  // looks again, so a repair never overwrites a change stored meanwhile.
  if (const auto stored = store->get(KEY)) {
    if (auto record = read_app_settings(*stored); record && detail::is_current(*record)) {
      return std::move(*record);
    }
  }
  std::lock_guard lock(mutex_);
  return read_or_repair_locked(*store);
}

// For callers inside the lock: get_settings may lock the mutex itself and must not be called from
// there.
AppSettings SettingsStore::get_settings_locked() {
  const auto store = open_store();
  if (!store) return get_default_settings();
  return read_or_repair_locked(*store);
}

AppSettings SettingsStore::read_or_repair_locked(kv_store::Store& store) {
  const auto stored = store.get(KEY);
  if (!stored) {
    // First run: the autosave writes the file shortly.
    AppSettings defaults = get_default_settings();
    store.set(KEY, write_app_settings_value(defaults));
    return defaults;
  }
  bool changed = false;
  AppSettings record;
  if (auto read = read_app_settings(*stored)) {
    record = std::move(*read);
  } else {
    LOG_WARN("Failed to parse stored settings ({}); salvaging valid fields", logging::outside(read.error().detail));
    record = detail::salvage(*stored);
    changed = true;
  }
  // The call stands before the "or" on purpose. With changed first, a salvaged record would
  // short-circuit past the remaining steps.
  changed = detail::migrate(record, policy_) || changed;
  changed = detail::add_missing_bindings(record) || changed;
  changed = detail::normalise_pet(record) || changed;
  if (changed) {
    store.set(KEY, write_app_settings_value(record));
    // A failed save is only logged: the repaired record stays in the store's memory and is still
    // returned.
    if (auto saved = store.save(); !saved) {
      LOG_WARN("settings save failed: {}", saved.error().detail);
    }
  }
  return record;
}

void SettingsStore::write_settings(const AppSettings& settings) {
  if (auto stored = store_settings(settings); !stored) {
    LOG_WARN("settings save failed: {}", stored.error().code);
  }
}

utils::Result<void> SettingsStore::store_settings(const AppSettings& settings) {
  std::lock_guard lock(mutex_);
  return store_settings_locked(settings);
}

utils::Result<void> SettingsStore::store_settings_locked(const AppSettings& settings) {
  const auto store = open_store();
  if (!store) return utils::fail(std::string(texts::STORE_UNAVAILABLE));
  Json value;
  try {
    // Serialising comes before the store is touched, so an exception here leaves the previous
    // record in place.
    value = write_app_settings_value(settings);
  } catch (const std::exception& e) {
    return utils::fail(std::string(texts::SETTINGS_INVALID), e.what());
  }
  // Taken before the set, so a failed save can be rolled back; an empty result means the key did
  // not exist and has to be removed again.
  const auto previous = store->get(KEY);
  store->set(KEY, std::move(value));
  auto saved = store->save();
  if (saved) return {};
  // Memory goes back to what the file still holds.
  if (previous) {
    store->set(KEY, *previous);
  } else {
    store->remove(KEY);
  }
  return utils::fail(std::string(texts::SAVE_FAILED), saved.error().detail);
}

utils::Result<AppSettings> SettingsStore::update(const std::function<void(AppSettings&)>& change) {
  std::lock_guard lock(mutex_);
  AppSettings record = get_settings_locked();
  change(record);
  // On failure the changed copy is discarded and the caller gets only the error.
  if (auto stored = store_settings_locked(record); !stored) return std::unexpected(stored.error());
  return record;
}

utils::Result<bool> SettingsStore::update_if(const std::function<bool(AppSettings&)>& change) {
  std::lock_guard lock(mutex_);
  AppSettings record = get_settings_locked();
  // Edits made by a callback that answers false are dropped with the local copy. The read above
  // may still have written a repair, so false does not mean the file was untouched.
  if (!change(record)) return false;
  if (auto stored = store_settings_locked(record); !stored) return std::unexpected(stored.error());
  return true;
}

void SettingsStore::update_logged(const std::function<void(AppSettings&)>& change) {
  (void)apply_change(change);
}

std::expected<void, std::string> SettingsStore::apply_change(const std::function<void(AppSettings&)>& change) {
  auto stored = update(change);
  if (stored) return {};
  LOG_WARN("settings save failed: {}", stored.error().code);
  // Only the code is passed on; the detail is neither logged nor returned here.
  return std::unexpected(stored.error().code);
}

// Goes through the full read, so the bindings come back with missing defaults filled in.
Bindings SettingsStore::get_bindings() {
  return get_settings().bindings;
}

AppSettings SettingsStore::load_and_log_settings() {
  // Reading first puts any repair warnings in the log ahead of the two lines below.
  AppSettings settings = get_settings();
  LOG_DEBUG("Settings loaded");
  LOG_INFO("app_started version={} reliable_paste={}", app_version(), settings.reliable_paste);
  return settings;
}

}  // namespace settings
