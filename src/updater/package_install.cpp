/*
 * Turns a tar archive held in memory into a bundle on disk. read_archive parses the archive into
 * entries that point into it, unpack writes them to a fresh staging folder and syncs them, and
 * install_package then exchanges that folder with the bundle. Nothing is written until the whole
 * archive has parsed, and a failed unpack or exchange removes the staging folder. Both installing
 * and later cleanup rely on the same staging name prefix.
 */
#include "updater/package_install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/unique_fd.hpp"
#include "logging/log.hpp"
#include "updater/error_codes.hpp"
#include "utils/crypto.hpp"

namespace updater {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BLOCK = 512;
constexpr std::string_view ROOT = "mirn.app/";

struct Entry {
  std::string path;  // relative to the bundle; empty for the root folder
  bool directory = false;
  bool executable = false;
  // A view into the archive, not a copy, so the archive bytes must outlive the entry.
  std::span<const std::uint8_t> data;
};

std::unexpected<utils::Error> bad_package(std::string detail) {
  return utils::fail(PACKAGE, std::move(detail));
}

// A field filled to its full width has no NUL; find then gives npos and substr keeps the whole
// width.
std::string_view field(std::span<const std::uint8_t> header, std::size_t offset, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(header.data()) + offset, size);
  return text.substr(0, text.find('\0'));
}

// Skips leading spaces and stops at the first space after a digit, so "0000755 " gives 493. A
// field without digits is an error, not zero.
std::optional<std::uint64_t> octal(std::string_view text) {
  std::uint64_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ' && !any) continue;
    if (c == ' ') break;
    // A value above UINT64_MAX / 8 would overflow when multiplied by 8 below, so it is refused
    // first.
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional(value) : std::nullopt;
}

bool checksum_ok(std::span<const std::uint8_t> header) {
  auto stored = octal(field(header, 148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The sum is defined with the checksum's own eight bytes read as spaces, since its value is not
  // known while summing; they add 8 * 32 = 256.
  for (std::size_t i = 0; i < BLOCK; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == *stored;
}

// The name inside the bundle, or nothing when the name is unsafe or outside "mirn.app/".
std::optional<std::string> bundle_relative(std::string name) {
  if (name == "mirn.app" || name == ROOT) return std::string();
  if (!name.starts_with(ROOT)) return std::nullopt;
  name.erase(0, ROOT.size());
  if (name.ends_with('/')) name.pop_back();
  // Checks the name part by part. The <= lets the loop see an empty last part: "mirn.app/a//"
  // becomes "a/" here, and the part starting at 2 is empty, so the name is refused.
  for (std::size_t start = 0; start <= name.size();) {
    auto end = name.find('/', start);
    auto part = std::string_view(name).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name;
}

utils::Result<std::vector<Entry>> read_archive(std::span<const std::uint8_t> archive) {
  std::vector<Entry> entries;
  for (std::size_t at = 0;;) {
    if (at + BLOCK > archive.size()) return bad_package("archive ends without its end marker");
    auto header = archive.subspan(at, BLOCK);
    // One zero block is enough to end the archive; whatever follows it is not read.
    if (std::ranges::all_of(header, [](std::uint8_t b) { return b == 0; })) return entries;
    if (!checksum_ok(header) || field(header, 257, 5) != "ustar") return bad_package("not a ustar archive");
    std::string name(field(header, 0, 100));
    // ustar splits long names: the leading folders sit in the prefix field. They must be joined
    // before the name check, which has to see the full path.
    if (auto prefix = field(header, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
    auto size = octal(field(header, 124, 12));
    auto mode = octal(field(header, 100, 8));
    char type = static_cast<char>(header[156]);
    if (!size || !mode) return bad_package("unreadable header of " + name);
    auto relative = bundle_relative(name);
    if (!relative) return bad_package("unsafe name " + name);
    at += BLOCK;
    if (type == '5') {
      entries.push_back({*relative, true, false, {}});
      continue;
    }
    // A NUL type is the older mark for a regular file. Other types, links and extended headers
    // among them, refuse the package, and so does a file that claims the root folder's name.
    if ((type != '0' && type != '\0') || relative->empty()) return bad_package("not a regular file: " + name);
    // The header check above guarantees at <= archive.size(), so the subtraction cannot wrap, and
    // comparing this way avoids overflow from a huge size.
    if (*size > archive.size() - at) return bad_package("archive cut short in " + name);
    entries.push_back({*relative, false, (*mode & 0111) != 0, archive.subspan(at, *size)});
    // File data is padded to whole blocks: 513 bytes advance by (513 + 511) / 512 * 512 = 1024. If
    // this passes the end, the check at the top of the loop reports it.
    at += (*size + BLOCK - 1) / BLOCK * BLOCK;
  }
}

// O_EXCL makes a second entry with the same path fail instead of overwriting the first.
utils::Result<void> write_file(const fs::path& path, const Entry& entry) {
  fsutil::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644));
  if (!fd) return std::unexpected(fsutil::os_error(errno, "create", path));
  // The mode given to open is reduced by the umask; fchmod sets the exact bits.
  if (::fchmod(fd.get(), entry.executable ? 0755 : 0644) != 0) {
    return std::unexpected(fsutil::os_error(errno, "chmod", path));
  }
  // write may take only part of the data, so the loop goes on with the rest. A result of zero
  // counts as failure, which keeps the loop from spinning.
  for (auto rest = entry.data; !rest.empty();) {
    auto written = ::write(fd.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return std::unexpected(fsutil::os_error(errno, "write", path));
    rest = rest.subspan(static_cast<std::size_t>(written));
  }
  // The contents must reach the disk before the exchange, or a crash could leave the new bundle in
  // place with incomplete files.
  if (::fsync(fd.get()) != 0) return std::unexpected(fsutil::os_error(errno, "fsync", path));
  if (int err = fd.close(); err != 0) return std::unexpected(fsutil::os_error(err, "close", path));
  return {};
}

utils::Result<void> make_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(fsutil::os_error(errno, "mkdir", dir));
  // EEXIST is expected, as many entries share parents. lstat then makes sure the existing name is
  // a real folder and not a file or a link.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return bad_package("not a folder: " + dir.string());
  ::chmod(dir.c_str(), 0755);
  return {};
}

// For "Contents/MacOS/mirn" this makes Contents, then Contents/MacOS, then writes mirn. The root
// entry has an empty path, so its target is the staging folder itself, which already exists.
utils::Result<void> unpack(const std::vector<Entry>& entries, const fs::path& staging) {
  std::vector<fs::path> dirs{staging};
  for (const auto& entry : entries) {
    fs::path target = staging;
    // Parents are created on the way, so archives without folder entries unpack too.
    std::string_view rest = entry.path;
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
      target /= std::string(rest.substr(0, slash));
      if (auto made = make_dir(target); !made) return made;
      dirs.push_back(target);
      rest.remove_prefix(slash + 1);
    }
    if (!rest.empty()) target /= std::string(rest);
    if (entry.directory) {
      if (auto made = make_dir(target); !made) return made;
      dirs.push_back(target);
    } else if (auto written = write_file(target, entry); !written) {
      return written;
    }
  }
  // Folders are synced after all files are written, so the names created in them are on disk too.
  // A folder may be listed more than once, which only repeats the sync.
  for (const auto& dir : dirs) {
    if (auto synced = fsutil::sync_dir(dir); !synced) return synced;
  }
  return {};
}

// For "mirn.app" this gives ".mirn.app.update-". remove_replaced_bundles deletes by this prefix,
// so both users must keep sharing it.
std::string staging_prefix(const fs::path& bundle) {
  return "." + bundle.filename().string() + ".update-";
}

void remove_tree(const fs::path& dir) {
  std::error_code error;
  fs::remove_all(dir, error);
  if (error) LOG_WARN("could not remove {}: {}", dir.string(), error.message());
}

}  // namespace

utils::Result<void> install_package(std::span<const std::uint8_t> archive, const fs::path& bundle) {
  auto entries = read_archive(archive);
  if (!entries) return std::unexpected(entries.error());
  // Checked before the disk is touched: swapping in a bundle that cannot start would leave no app
  // to run the next update.
  bool has_executable = std::ranges::any_of(
      *entries, [](const Entry& e) { return !e.directory && e.executable && e.path == BUNDLE_EXECUTABLE; });
  if (!has_executable) return bad_package(std::string("no executable ") + BUNDLE_EXECUTABLE);

  auto suffix = utils::random_hex(8);
  if (!suffix) return std::unexpected(suffix.error());
  // Staging lies beside the bundle because a rename, and so the exchange, works only within one
  // file system.
  const fs::path staging = bundle.parent_path() / (staging_prefix(bundle) + *suffix);
  if (::mkdir(staging.c_str(), 0755) != 0) return std::unexpected(fsutil::os_error(errno, "mkdir", staging));
  if (auto unpacked = unpack(*entries, staging); !unpacked) {
    remove_tree(staging);
    return unpacked;
  }
  // After the exchange the staging name holds the old bundle, removed at the next start.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0) {
    auto error = fsutil::os_error(errno, "swap", bundle);
    remove_tree(staging);
    return std::unexpected(error);
  }
  // The new bundle is already in place here, so a failed sync is a warning and the install still
  // counts as done.
  if (auto synced = fsutil::sync_dir(bundle.parent_path()); !synced) {
    LOG_WARN("update installed, but its folder could not be synced: {}", synced.error().detail);
  }
  LOG_INFO("update installed into {}", bundle.string());
  return {};
}

// The prefix also matches the staging folder of an install in progress, so this must not run
// alongside install_package. If the parent folder cannot be opened, the iteration is empty and
// nothing is removed.
void remove_replaced_bundles(const fs::path& bundle) {
  std::error_code error;
  const auto prefix = staging_prefix(bundle);
  for (const auto& entry : fs::directory_iterator(bundle.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(prefix)) remove_tree(entry.path());
  }
}

}  // namespace updater
