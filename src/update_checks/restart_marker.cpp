#include "update_checks/restart_marker.hpp"

#include <sys/stat.h>

#include "fsutil/atomic_write.hpp"
#include "platform/paths.hpp"
#include "update_checks/texts.hpp"

namespace update_checks {

std::optional<std::filesystem::path> update_restart_marker_path(const platform::Paths& paths) {
  auto folder = platform::app_data_dir(paths);
  if (!folder) return std::nullopt;
  return *folder / "update-restart";
}

bool update_restart_recent(const platform::Paths& paths, std::chrono::system_clock::time_point now) {
  auto path = update_restart_marker_path(paths);
  if (!path) return false;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return false;
  const auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto age = now - modified;
  return age >= std::chrono::system_clock::duration::zero() && age <= RESTART_MARKER_RECENT;
}

std::expected<void, std::string> mark_update_restart(const platform::Paths& paths) {
  auto path = update_restart_marker_path(paths);
  if (!path) return std::unexpected(std::string(texts::NO_APP_DATA_DIR));
  fsutil::WriteOptions options;
  options.create_parents = true;
  if (auto written = fsutil::atomic_write(*path, "1", options); !written) {
    return std::unexpected(written.error().detail.empty() ? written.error().code : written.error().detail);
  }
  return {};
}

}  // namespace update_checks
