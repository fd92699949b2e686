// A history row written the way the app writes one, for the process tests.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "managers/history/history_manager.hpp"
#include "utils/clock.hpp"

bool seed_history(const std::filesystem::path& app_data, const std::string& text) {
  auto history = managers::history::HistoryManager::create(app_data);
  if (!history) return false;
  return (*history)->save_entry("mirn-1.wav", text, false, std::nullopt, std::nullopt).has_value();
}

// The same row, written `age` before now.
bool seed_history(const std::filesystem::path& app_data, const std::string& text, std::chrono::seconds age) {
  utils::FakeClock clock(utils::real_clock().wall_now() - age);
  auto history = managers::history::HistoryManager::create(app_data, {.clock = &clock});
  if (!history) return false;
  return (*history)->save_entry("mirn-1.wav", text, false, std::nullopt, std::nullopt).has_value();
}
