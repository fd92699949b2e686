#include "fsutil/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fsutil/os_error.hpp"
#include "fsutil/unique_fd.hpp"

namespace fsutil {
namespace {

constexpr mode_t PRIVATE_DIR_MODE = 0700;

// Ok(true) when `dir` is a folder, Ok(false) when nothing is there.
utils::Result<bool> is_existing_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(os_error(errno, "stat", dir));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOTDIR, "stat", dir));
  return true;
}

// Narrows the folder itself through a handle that never follows a link: a link swapped
// in after our look would otherwise hand its target, which is not ours, to chmod.
// Ok(false) when a link stands at `dir` and nothing was changed.
utils::Result<bool> narrow(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    // Not followed, a link is no folder: the open answers ENOTDIR rather than ELOOP.
    struct stat st {};
    if ((err == ELOOP || err == ENOTDIR) && ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    return std::unexpected(os_error(err, "open", dir));
  }
  while (::fchmod(fd.get(), PRIVATE_DIR_MODE) != 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno, "chmod", dir));
  }
  return true;
}

utils::Result<void> make_one(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), PRIVATE_DIR_MODE) != 0) {
    int err = errno;
    // Another process may have created it between our look and the mkdir.
    if (err == EEXIST) {
      auto present = is_existing_dir(dir);
      if (!present) return std::unexpected(present.error());
      if (*present) return {};
    }
    return std::unexpected(os_error(err, "mkdir", dir));
  }
  auto narrowed = narrow(dir);
  if (!narrowed) return std::unexpected(narrowed.error());
  // We made a folder here a moment ago: a link in its place now is somebody's swap.
  if (!*narrowed) return std::unexpected(os_error(ELOOP, "open", dir));
  return {};
}

}  // namespace

utils::Result<void> create_private_dirs(const std::filesystem::path& dir) {
  // Walk up to the nearest existing folder, then create downwards, so existing ancestors
  // (even ones we cannot write) are only looked at.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path cur = dir.lexically_normal();
  if (cur.has_relative_path() && !cur.has_filename()) cur = cur.parent_path();
  while (!cur.empty()) {
    auto present = is_existing_dir(cur);
    if (!present) return std::unexpected(present.error());
    if (*present) break;
    missing.push_back(cur);
    std::filesystem::path parent = cur.parent_path();
    if (parent == cur) break;
    cur = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (auto made = make_one(*it); !made) return made;
  }
  return {};
}

utils::Result<void> ensure_private_dir(const std::filesystem::path& dir) {
  if (auto made = create_private_dirs(dir); !made) return made;
  auto narrowed = narrow(dir);
  if (!narrowed) return std::unexpected(narrowed.error());
  return {};
}

bool is_real_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::symlink_status(dir, ec).type() == std::filesystem::file_type::directory;
}

utils::Result<void> sync_dir(const std::filesystem::path& dir) {
  const std::filesystem::path& target = dir.empty() ? std::filesystem::path(".") : dir;
  UniqueFd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno, "open", target));
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno, "fsync", target));
  }
  return {};
}

}  // namespace fsutil
