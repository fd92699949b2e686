#include "fsutil/corrupt.hpp"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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

bool something_at(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.string() + std::string(suffix));
}

// The first dated name free for the entry and for every companion.
std::filesystem::path free_damaged_name(const std::filesystem::path& path, std::int64_t secs,
                                        std::span<const std::string_view> companions) {
  const std::string stem = path.stem().string();
  const std::string ext = path.extension().string();
  for (int n = 0;; ++n) {
    auto name = n == 0 ? fmt::format("{}.corrupt-{}{}", stem, secs, ext)
                       : fmt::format("{}.corrupt-{}-{}{}", stem, secs, n, ext);
    std::filesystem::path target = path.parent_path() / name;
    bool free = !something_at(target);
    for (auto suffix : companions) free = free && !something_at(with_suffix(target, suffix));
    if (free || n > 999) return target;
  }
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

utils::Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& path,
                                                       std::chrono::system_clock::time_point now,
                                                       std::span<const std::string_view> companions) {
  if (!something_at(path)) return std::unexpected(os_error(errno, "lstat", path));
  auto secs = static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
  const auto target = free_damaged_name(path, secs, companions);
  // Companions first: a journal left under the old name would be taken for the journal
  // of the new file created there.
  for (auto suffix : companions) {
    const auto from = with_suffix(path, suffix);
    if (!something_at(from)) continue;
    if (move_no_replace(from, with_suffix(target, suffix)) != 0)
      return std::unexpected(os_error(errno, "rename", from));
  }
  if (move_no_replace(path, target) != 0) return std::unexpected(os_error(errno, "rename", path));
  if (auto synced = sync_dir(path.parent_path()); !synced) return std::unexpected(synced.error());
  return target;
}

}  // namespace fsutil
