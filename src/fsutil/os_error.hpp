#pragma once
// The error codes of the private-file helpers (named in fsutil/error_codes.hpp, the shared
// ones in utils/error_codes.hpp), and the translation of an errno into one.
//   "not_found"         nothing at the path (the only code that means "safe to create")
//   "permission_denied" EACCES / EPERM
//   "is_link"           a symbolic link where a private file belongs; never followed
//   "not_regular"       a folder, pipe or device where a private file belongs
//   "not_directory"     a non-folder where a folder belongs
//   "exists"            a write-once target is already there
//   "too_large"         a file above the reader's limit
//   "invalid_path"      a path without a file name
//   "random"            no random temporary name could be made
//   "io"                anything else (EIO, ENOSPC, EISDIR, …)
// Details read "<operation> <path>: <OS text> (errno N)".
#include <filesystem>
#include <string_view>

#include "utils/error.hpp"
#include "utils/error_codes.hpp"

namespace fsutil {

utils::Error os_error(int err, std::string_view operation, const std::filesystem::path& path);

// True only when nothing exists at the path. Every other read failure means a file is
// there that could not be read, and callers must not overwrite it.
inline bool is_missing(const utils::Error& error) { return error.code == utils::NOT_FOUND; }

}  // namespace fsutil
