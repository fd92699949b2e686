#include "update_checks/update_lock.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.hpp"
#include "settings/store.hpp"
#include "utils/env_flag.hpp"

namespace update_checks {

bool update_checks_locked(std::optional<std::string_view> disable_value, const std::filesystem::path& executable) {
  if (utils::flag_value_enabled(disable_value)) return true;
  if (executable.empty()) return true;
  if (!settings::runs_from_app_bundle(executable.native())) return true;
  // <folder>/mirn.app/Contents/MacOS/mirn: installing swaps the bundle inside <folder>.
  const auto folder = executable.parent_path().parent_path().parent_path().parent_path();
  return ::access(folder.c_str(), W_OK) != 0;
}

bool UpdateLock::locked() {
  std::call_once(once_, [this] { locked_ = compute_(); });
  return locked_;
}

std::function<bool()> process_lock_rule(const platform::Paths& paths) {
  return [&paths] {
    const char* value = std::getenv(DISABLE_UPDATER_ENV);
    std::optional<std::string_view> disable;
    if (value != nullptr) disable = value;
    return update_checks_locked(disable, paths.executable());
  };
}

}  // namespace update_checks
