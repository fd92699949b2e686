#include "fsutil/corrupt.hpp"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fmt/core.h>

#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"

namespace fsutil {

std::filesystem::path corrupt_path(const std::filesystem::path& path, std::int64_t unix_secs) {
  return path.parent_path() / fmt::format("{}.corrupt-{}.json", path.stem().string(), unix_secs);
}

namespace {

// 0 or -1 with errno; EEXIST when `to` is taken. File systems without the no-replace
// rename get the same guarantee from a hard link.
int move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  return ::unlink(from.c_str());
}

}  // namespace

utils::Result<std::filesystem::path> set_aside_corrupt(const std::filesystem::path& path,
                                                       std::chrono::system_clock::time_point now) {
  auto secs = static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
  // A copy set aside earlier in the same second is the user's data too: never rename over
  // it, take the next free numbered name instead.
  std::filesystem::path target = corrupt_path(path, secs);
  for (int n = 1;; ++n) {
    if (move_no_replace(path, target) == 0) break;
    if (errno != EEXIST || n > 999) return std::unexpected(os_error(errno, "rename", path));
    target = path.parent_path() / fmt::format("{}.corrupt-{}-{}.json", path.stem().string(), secs, n);
  }
  if (auto synced = sync_dir(path.parent_path()); !synced) return std::unexpected(synced.error());
  return target;
}

}  // namespace fsutil
