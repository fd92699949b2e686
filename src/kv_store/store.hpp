#pragma once
// The key-value store: one JSON object file per name in the application data folder, held
// in memory. Reads come from memory; a change is written to disk a fixed delay after the
// last change, at once on save(), and on flush() at exit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

#include "utils/clock.hpp"
#include "utils/error.hpp"

namespace kv_store {

// Runs the autosave away from the clock's timer thread (the blocking pool in the app).
using Executor = std::function<void(std::function<void()>)>;

// Shared (std::shared_ptr) by every caller that opened its file name, and by its own
// pending autosave, which must not outlive it.
class Store : public std::enable_shared_from_this<Store> {
 public:
  // Reads the file once. Missing: empty. Not a JSON object: set aside as
  // "<stem>.corrupt-<unix secs>.json", then empty. Present but unreadable: empty, and
  // every save fails rather than replace the file.
  static std::shared_ptr<Store> open(std::filesystem::path path, utils::Clock& clock,
                                     std::chrono::milliseconds autosave_delay, Executor executor);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Each operation is atomic under the store's lock.
  std::optional<json::Value> get(std::string_view key) const;
  // Replaces the value in memory and restarts the autosave delay.
  void set(const std::string& key, json::Value value);
  // Removes the key; restarts the autosave delay when something was removed.
  bool remove(std::string_view key);
  // Cancels a pending autosave and writes the whole file now (two-space indentation,
  // ascending keys, no final newline; atomic, mode 0600). Codes: fsutil's.
  [[nodiscard]] utils::Result<void> save();
  // Writes pending changes, if any, logging a failure (exit and fatal paths).
  void flush();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Private {};

 public:
  Store(Private, std::filesystem::path path, utils::Clock& clock, std::chrono::milliseconds autosave_delay,
        Executor executor);

 private:
  void load();
  void schedule_autosave();
  void autosave(std::uint64_t sequence);

  const std::filesystem::path path_;
  utils::Clock& clock_;
  const std::chrono::milliseconds autosave_delay_;
  const Executor executor_;

  std::mutex save_mutex_;  // serialises file writes; taken before mutex_
  mutable std::mutex mutex_;
  std::unique_ptr<json::Value> data_;  // always an object
  std::uint64_t change_count_ = 0;
  std::uint64_t saved_change_count_ = 0;
  std::uint64_t autosave_sequence_ = 0;  // the newest scheduled autosave; older ones do nothing
  std::optional<utils::Clock::CallId> pending_call_;
  std::optional<utils::Error> read_error_;  // set when the file could not be read
};

// One shared store per file name for the life of the process.
class Registry {
 public:
  // Resolves the application data folder on each open; nullopt when there is none.
  using FolderResolver = std::function<std::optional<std::filesystem::path>()>;

  // `executor` defaults to running the autosave on the clock's timer thread.
  Registry(FolderResolver app_data, utils::Clock& clock, Executor executor = {});
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // A relative name lies in the application data folder. Opening a name that is open
  // answers the same store. Fails ("unavailable") only when the folder does not resolve.
  [[nodiscard]] utils::Result<std::shared_ptr<Store>> open(std::string_view name,
                                                           std::chrono::milliseconds autosave_delay);
  // Flushes every open store (Exit).
  void flush_all();

 private:
  FolderResolver app_data_;
  utils::Clock& clock_;
  Executor executor_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores_;
};

}  // namespace kv_store
