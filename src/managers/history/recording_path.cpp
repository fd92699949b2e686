/*
 * Turns a recording's file name into a path under the given folder, checking the name first and
 * then whatever already lies there.
 */
#include "managers/history/recording_path.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "managers/history/error_codes.hpp"

namespace managers::history {
namespace {

constexpr std::string_view SUFFIX = ".wav";

bool allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

utils::Result<std::filesystem::path> recording_path(const std::filesystem::path& folder, std::string_view file_name) {
  if (file_name.size() < 5 || file_name.size() > 128 || !file_name.ends_with(SUFFIX) ||
      !std::all_of(file_name.begin(), file_name.end() - SUFFIX.size(), allowed)) {
    return utils::fail(INVALID_RECORDING_FILENAME, "Invalid recording filename");
  }
  auto path = folder / file_name;
  struct stat st {};
  // lstat looks at the entry itself, so a link is refused even when it leads to a regular file.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return utils::fail(INVALID_RECORDING_FILE, "Invalid recording file");
  }
  return path;
}

}  // namespace managers::history
