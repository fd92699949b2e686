#include "managers/history/history_manager.hpp"

#include <fmt/format.h>

#include "logging/log.hpp"

namespace managers::history {

utils::Result<std::shared_ptr<HistoryManager>> HistoryManager::create(
    const std::optional<std::filesystem::path>& app_data) {
  // Without a data folder the run goes on without history files (start-up skips the
  // other folder steps too); every clean-up then reports the missing folder.
  if (!app_data) return std::make_shared<HistoryManager>(std::filesystem::path());
  std::error_code ec;
  std::filesystem::create_directories(*app_data, ec);
  if (ec) return utils::fail("io", fmt::format("{}: {}", app_data->string(), ec.message()));
  return std::make_shared<HistoryManager>(*app_data);
}

utils::Result<void> HistoryManager::cleanup_old_entries() {
  std::error_code ec;
  if (folder_.empty() || !std::filesystem::is_directory(folder_, ec))
    return utils::fail("io", "history folder is gone");
  return {};
}

void history_cleanup_loop(HistoryManager& manager, utils::Clock& clock, utils::StopFlag& stop) {
  while (stop.sleep_for(clock, FIRST_CLEANUP_DELAY)) {
    if (auto cleaned = manager.cleanup_old_entries(); !cleaned) {
      LOG_WARN("history retention cleanup failed: {}", cleaned.error().detail);
    }
    if (!stop.sleep_for(clock, CLEANUP_REST)) return;
  }
}

}  // namespace managers::history
