// A history row written the way the app writes one, for the process tests.
#include <filesystem>
#include <optional>
#include <string>

#include "managers/history/history_manager.hpp"

bool seed_history(const std::filesystem::path& app_data, const std::string& text) {
  auto history = managers::history::HistoryManager::create(app_data);
  if (!history) return false;
  return (*history)->save_entry("mirn-1.wav", text, false, std::nullopt, std::nullopt).has_value();
}
