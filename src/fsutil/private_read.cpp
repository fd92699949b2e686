/*
 * Reads a whole file into memory through one descriptor, so the type and size checks apply to the
 * very file that is read. The size from fstat is a starting guess; the loop trusts the end of the
 * stream and holds the limit itself.
 */
#include "fsutil/private_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fmt/core.h>

#include "fsutil/error_codes.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/unique_fd.hpp"
#include "utils/error_codes.hpp"

namespace fsutil {
namespace {

utils::Error too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  return utils::Error(utils::TOO_LARGE, fmt::format("read {}: more than {} bytes", path.string(), max_bytes));
}

}  // namespace

utils::Result<std::string> read_private(const std::filesystem::path& path, std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno, "open", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno, "fstat", path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(utils::Error(NOT_REGULAR, fmt::format("open {}: not a regular file", path.string())));
  }
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return std::unexpected(too_large(path, max_bytes));

  // One byte past the limit is enough to notice a file that grew while we read it.
  const std::size_t cap =
      max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
  std::string out;
  // The spare byte lets an unchanged file finish without growing the buffer: 10 bytes get a buffer
  // of 11, one read returns 10 and the next returns 0.
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // A full buffer within the limit is below cap, so the resize always adds room and read is
      // never asked for 0 bytes, which would look like the end.
      if (got > max_bytes) return std::unexpected(too_large(path, max_bytes));
      out.resize(std::min(out.size() * 2 + 64, cap));
    }
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno, "read", path));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return std::unexpected(too_large(path, max_bytes));
  out.resize(got);
  return out;
}

bool is_other_than_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace fsutil
