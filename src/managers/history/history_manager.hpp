#pragma once
// The shared owner of the history database, as start-up builds it and the hourly
// clean-up uses it. The database, its migrations and the retention rules come with the
// history subsystem; until then the manager prepares the data folder and cleans nothing.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "utils/clock.hpp"
#include "utils/error.hpp"
#include "utils/stop_flag.hpp"

namespace managers::history {

// Shared (std::shared_ptr) by the state container and the clean-up thread.
class HistoryManager {
 public:
  // Prepares the application data folder. Codes: "io" (the folder cannot be created).
  [[nodiscard]] static utils::Result<std::shared_ptr<HistoryManager>> create(
      const std::optional<std::filesystem::path>& app_data);

  // Applies the retention setting to the unsaved rows.
  [[nodiscard]] utils::Result<void> cleanup_old_entries();

  const std::filesystem::path& folder() const { return folder_; }

  explicit HistoryManager(std::filesystem::path folder) : folder_(std::move(folder)) {}

 private:
  std::filesystem::path folder_;
};

// Each round sleeps the delay, cleans up, then rests: the first clean-up comes a minute
// after start, the later ones every hour.
inline constexpr std::chrono::seconds FIRST_CLEANUP_DELAY{60};
inline constexpr std::chrono::seconds CLEANUP_REST{3540};

// The clean-up thread's body (a failure is logged and the rhythm kept). Returns once
// `stop` is set.
void history_cleanup_loop(HistoryManager& manager, utils::Clock& clock, utils::StopFlag& stop);

}  // namespace managers::history
