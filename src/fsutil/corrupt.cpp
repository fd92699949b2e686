#include "fsutil/corrupt.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/core.h>

#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"

namespace fsutil {

std::filesystem::path corrupt_path(const std::filesystem::path& path, std::int64_t unix_secs) {
  return path.parent_path() / fmt::format("{}.corrupt-{}.json", path.stem().string(), unix_secs);
}

utils::Result<std::filesystem::path> set_aside_corrupt(const std::filesystem::path& path,
                                                       std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  std::filesystem::path target = corrupt_path(path, static_cast<std::int64_t>(secs));
  if (std::rename(path.c_str(), target.c_str()) != 0) return std::unexpected(os_error(errno, "rename", path));
  if (auto synced = sync_dir(path.parent_path()); !synced) return std::unexpected(synced.error());
  return target;
}

}  // namespace fsutil
