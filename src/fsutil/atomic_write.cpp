/*
 * Replaces or creates a file in one step by filling a temporary in the same folder and moving it
 * over the target. atomic_write checks the names and the target, fill_temp creates and writes the
 * temporary, then place renames it or place_once links it, and the folder is synced last. TempFile
 * carries the cleanup duty through these steps: it is armed once the file exists and disarmed once
 * it has been moved. remove_stale_temporaries deals with what a killed process left, recognising
 * the names that temp_path makes.
 */
#include "fsutil/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "fsutil/error_codes.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/unique_fd.hpp"
#include "utils/crypto.hpp"
#include "utils/error_codes.hpp"

namespace fsutil {
namespace {

constexpr mode_t PRIVATE_FILE_MODE = 0600;
// Keeps ".<name>.<16 hex>.tmp" within NAME_MAX for long target names.
constexpr std::size_t MAX_NAME_IN_TEMP = 200;
// temp_path and is_random_temp_name must agree on this shape; if only one changed, leftovers would
// no longer be recognised and would pile up.
constexpr std::size_t TEMP_HEX_DIGITS = 16;
constexpr std::string_view TEMP_SUFFIX = ".tmp";

// Removes the temporary unless it was moved into place.
class TempFile {
 public:
  // Starts disarmed: until fill_temp has created the file, anything at this path belongs to
  // someone else and must survive the destructor.
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile() {
    if (armed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void arm() { armed_ = true; }
  void disarm() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = false;
};

// The temporary shares the target's folder because neither rename nor link works across file
// systems.
utils::Result<std::filesystem::path> temp_path(const std::filesystem::path& path, const WriteOptions& options) {
  std::filesystem::path dir = path.parent_path();
  if (!options.temp_name.empty()) return dir / options.temp_name;
  auto suffix = utils::random_hex(8);
  if (!suffix) return std::unexpected(suffix.error());
  // A 240-byte name is cut to 200, which makes 1 + 200 + 1 + 16 + 4 = 222 bytes, under the usual
  // limit of 255.
  std::string name = path.filename().string().substr(0, MAX_NAME_IN_TEMP);
  return dir / fmt::format(".{}.{}{}", name, *suffix, TEMP_SUFFIX);
}

// Whatever sits at the target must be a regular file that we can read; anything else
// may be data we failed to load and must not be replaced.
utils::Result<void> check_target(const std::filesystem::path& path, bool write_once) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(os_error(errno, "lstat", path));
  }
  // An early refusal that spares writing the temporary. A target that appears after this check is
  // still caught by place_once.
  if (write_once) return std::unexpected(os_error(EEXIST, "link", path));
  if (S_ISLNK(st.st_mode)) return std::unexpected(os_error(ELOOP, "lstat", path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(utils::Error(NOT_REGULAR, fmt::format("lstat {}: not a regular file", path.string())));
  }
  // Opened only to prove that it can be read. Should the entry be swapped after the lstat,
  // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking the open; a file that has
  // vanished meanwhile is no obstacle.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno != ENOENT) return std::unexpected(os_error(errno, "open", path));
  return {};
}

utils::Result<void> remove_stale(const std::filesystem::path& temp) {
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno, "unlink", temp));
  return {};
}

utils::Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& temp) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno, "write", temp));
    }
    // A zero-byte write sets no errno and would make this loop spin, so it is reported as EIO.
    if (n == 0) return std::unexpected(os_error(EIO, "write", temp));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

utils::Result<void> fill_temp(TempFile& temp, std::string_view bytes, bool sync) {
  const auto& p = temp.path();
  // O_EXCL guarantees that the file is new, so the bytes cannot land in another writer's
  // temporary.
  UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_FILE_MODE));
  if (!fd) {
    // "exists" speaks of the target only; a temporary in the way is another failure.
    const int err = errno;
    if (err == EEXIST) return utils::fail(utils::IO, fmt::format("create {}: temporary exists", p.string()));
    return std::unexpected(os_error(err, "create", p));
  }
  // From here on every early return removes the file through the destructor.
  temp.arm();
  // The umask may have narrowed the creation mode; the file must end up exactly 0600.
  if (::fchmod(fd.get(), PRIVATE_FILE_MODE) != 0) return std::unexpected(os_error(errno, "fchmod", p));
  if (auto written = write_all(fd.get(), bytes, p); !written) return written;
  while (sync && ::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno, "fsync", p));
  }
  // Closed by hand because some file systems report a failed write only at close, and the content
  // must be known good before it is moved into place.
  if (int err = fd.close(); err != 0) return std::unexpected(os_error(err, "close", p));
  return {};
}

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names in the folder (without following a link in its place) that `keep` accepts.
std::vector<std::string> names_in(int dir_fd, const std::function<bool(std::string_view)>& keep) {
  std::vector<std::string> names;
  // closedir also closes the descriptor it was given, so the listing gets a duplicate and the
  // caller's stays usable for fstatat and unlinkat.
  int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return names;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (keep(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return names;
}

// Errors that mean a hard link cannot be made here, for which place_once tries another way. EEXIST
// is left out on purpose: a taken target must be reported.
bool links_unsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK; }

// link fails if the target exists, in the same step that would create it, so of two writers racing
// for one name only one succeeds.
utils::Result<void> place_once(TempFile& temp, const std::filesystem::path& path) {
  if (::link(temp.path().c_str(), path.c_str()) == 0) {
    // Removed before the folder sync, so a crash cannot leave the temporary behind.
    ::unlink(temp.path().c_str());
    temp.disarm();
    return {};
  }
  int err = errno;
  if (!links_unsupported(err)) return std::unexpected(os_error(err, "link", path));
  if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(os_error(errno, "rename", path));
  }
  temp.disarm();
  return {};
}

utils::Result<void> place(TempFile& temp, const std::filesystem::path& path) {
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return std::unexpected(os_error(errno, "rename", path));
  // The temporary's name is free again after the rename; left armed, the destructor could delete a
  // file that another writer has since created there.
  temp.disarm();
  return {};
}

}  // namespace

bool is_random_temp_name(std::string_view name) {
  // ".", a target name of at least one byte, ".", the digits, ".tmp".
  constexpr std::size_t TAIL = 1 + TEMP_HEX_DIGITS + TEMP_SUFFIX.size();
  // TAIL is 1 + 16 + 4 = 21, so the shortest match has 23 bytes: a dot, one byte of name and the
  // tail. The name part is not examined, so names cut by temp_path match too.
  if (name.size() < 2 + TAIL || name.front() != '.' || !name.ends_with(TEMP_SUFFIX)) return false;
  const std::string_view tail = name.substr(name.size() - TAIL);
  return tail.front() == '.' && is_lower_hex(tail.substr(1, TEMP_HEX_DIGITS));
}

std::size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                     const std::function<bool(std::string_view name)>& is_temporary) {
  // Later calls work relative to this descriptor, so they stay in the folder opened here even if
  // its path is renamed or replaced. A folder that cannot be opened counts as nothing removed.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return 0;
  std::size_t removed = 0;
  // The names are collected in full before the first removal, so the deletions do not disturb the
  // directory listing.
  for (const auto& name : names_in(fd.get(), is_temporary)) {
    struct stat st {};
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Without AT_REMOVEDIR, unlinkat refuses a folder, even one put at this name after the check.
    if (::unlinkat(fd.get(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

utils::Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                 const WriteOptions& options) {
  std::string name = path.filename().string();
  // A path ending in a slash has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..") {
    return utils::fail(utils::INVALID_PATH, fmt::format("write {}: no file name", path.string()));
  }
  const std::string& temp_name = options.temp_name;
  // A temporary named like the target would be fatal: remove_stale would delete the very file to
  // be protected before the new content exists. A slash would lead out of the target's folder.
  if (temp_name.find('/') != std::string::npos || temp_name == "." || temp_name == ".." || temp_name == name) {
    return utils::fail(utils::INVALID_PATH, fmt::format("write {}: bad temporary name", path.string()));
  }
  std::filesystem::path dir = path.parent_path();
  if (options.create_parents && !dir.empty()) {
    if (auto made = create_private_dirs(dir); !made) return made;
  }
  if (auto ok = check_target(path, options.write_once); !ok) return ok;

  auto tp = temp_path(path, options);
  if (!tp) return std::unexpected(tp.error());
  TempFile temp(std::move(*tp));
  // Only a caller's fixed name can be a leftover worth removing. A random name, or one that must
  // be fresh, goes straight to the exclusive create and fails if it is taken.
  if (!options.temp_name.empty() && !options.fresh_temp) {
    if (auto removed = remove_stale(temp.path()); !removed) return removed;
  }
  if (auto filled = fill_temp(temp, bytes, options.sync); !filled) return filled;
  auto placed = options.write_once ? place_once(temp, path) : place(temp, path);
  if (!placed) return placed;
  if (!options.sync) return {};
  // The new content is already in place here, so an error from this call means that its survival
  // of a power cut is uncertain, not that the old file remains.
  return sync_dir(dir);
}

}  // namespace fsutil

