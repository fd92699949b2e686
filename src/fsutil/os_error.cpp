#include "fsutil/os_error.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/core.h>

namespace fsutil {
namespace {

std::string_view code_for(int err) {
  switch (err) {
    case ENOENT: return "not_found";
    case EACCES:
    case EPERM: return "permission_denied";
    case ELOOP: return "is_link";
    case EEXIST: return "exists";
    case ENOTDIR: return "not_directory";
    default: return "io";
  }
}

}  // namespace

utils::Error os_error(int err, std::string_view operation, const std::filesystem::path& path) {
  return utils::Error(std::string(code_for(err)),
                      fmt::format("{} {}: {} (errno {})", operation, path.string(),
                                  std::generic_category().message(err), err));
}

}  // namespace fsutil
