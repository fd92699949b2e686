#pragma once
// Whether this process may look for updates at all. A copy the user cannot replace
// (outside an application bundle, or a bundle in a folder the user may not write) is
// updated by whoever installed it, and MIRN_DISABLE_UPDATER switches checks off outright.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
class Paths;
}

namespace update_checks {

inline constexpr const char* DISABLE_UPDATER_ENV = "MIRN_DISABLE_UPDATER";

// The lock rule: `disable_value` is MIRN_DISABLE_UPDATER's value (nullopt when unset);
// `executable` the resolved program path, empty when it could not be determined.
bool update_checks_locked(std::optional<std::string_view> disable_value, const std::filesystem::path& executable);

// UPDATE_CHECKS_LOCKED: computed by the first reader, then constant; any thread.
class UpdateLock {
 public:
  explicit UpdateLock(std::function<bool()> compute) : compute_(std::move(compute)) {}
  bool locked();

 private:
  std::function<bool()> compute_;
  std::once_flag once_;
  bool locked_ = true;
};

// The process's rule: reads the environment and the executable path at the first use.
// `paths` is borrowed for the lock's life.
std::function<bool()> process_lock_rule(const platform::Paths& paths);

}  // namespace update_checks
