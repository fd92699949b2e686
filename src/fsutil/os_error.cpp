/*
 * Turns an errno into the error that callers branch on, pairing a short code with a readable
 * detail text. Errno values without a case of their own become "io", so is_missing holds for
 * ENOENT and for no other errno.
 */
#include "fsutil/os_error.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "fsutil/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace fsutil {
namespace {

std::string_view code_for(int err) {
  switch (err) {
    case ENOENT: return utils::NOT_FOUND;
    case EACCES:
    case EPERM: return utils::PERMISSION_DENIED;
    // An open with O_NOFOLLOW reports a symbolic link in the final place as ELOOP.
    case ELOOP: return IS_LINK;
    case EEXIST: return utils::EXISTS;
    case ENOTDIR: return NOT_DIRECTORY;
    default: return utils::IO;
  }
}

}  // namespace

utils::Error os_error(int err, std::string_view operation, const std::filesystem::path& path) {
  return utils::Error(std::string(code_for(err)),
                      fmt::format("{} {}: {} (errno {})", operation, path.string(),
                                  std::generic_category().message(err), err));
}

}  // namespace fsutil
