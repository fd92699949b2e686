/*
 * Stateless helpers through which the tests set up files and read back bytes, modes and names for
 * comparison.
 */
#pragma once
// Small file helpers for the fsutil tests: plain writes and looks that bypass the module.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/hostile_paths.hpp"

namespace fsutil_test {

inline void put(const std::filesystem::path& p, const std::string& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file when this returns. Existing content is replaced.
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string get(const std::filesystem::path& p) {
  // A missing file also reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  // The lstat call reports a link's own mode, not its target's; if it fails, the zeroed struct
  // gives 0.
  return st.st_mode & 07777;
}

inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so sorting makes exact comparisons possible.
  std::sort(names.begin(), names.end());
  return names;
}

using test_support::as_unprivileged_user;

}  // namespace fsutil_test
