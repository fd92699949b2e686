#pragma once
// Folders that hold user data or state: mode 0700, missing parents created 0700 too.
#include <filesystem>

#include "utils/error.hpp"

namespace fsutil {

// Creates `dir` and every missing ancestor: mkdir with 0700, then chmod 0700 so the umask
// has no say. Folders that already exist keep their mode. A non-folder on the way fails
// with "not_directory".
[[nodiscard]] utils::Result<void> create_private_dirs(const std::filesystem::path& dir);

// create_private_dirs, then sets `dir` itself to 0700 even when it already existed (for
// the folders whose mode is put right at every start). A link to a folder in place of
// `dir` is used as it is: the user put it there, and its target is not ours to narrow.
[[nodiscard]] utils::Result<void> ensure_private_dir(const std::filesystem::path& dir);

// A folder stands at `dir` itself. A link to one is not: folders the app fills never
// lead it out of its own data.
bool is_real_dir(const std::filesystem::path& dir);

// Flushes a folder's entries to disk, so that a rename or link into it survives a crash.
[[nodiscard]] utils::Result<void> sync_dir(const std::filesystem::path& dir);

}  // namespace fsutil
