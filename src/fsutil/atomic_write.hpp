#pragma once
// The one writer of state and user files: a 0600 temporary sibling, synced, then moved
// into place and the folder synced, so a reader sees the old or the new content, never a
// part, and a crash keeps one of them.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace fsutil {

struct WriteOptions {
  // File name of the temporary in the target's folder. A stale one is removed first.
  // Empty: a fresh random name ".<target name>.<16 hex>.tmp".
  std::string temp_name;
  // The named temporary must not exist yet: its creation then fails ("io") instead of
  // removing what may be another writer's file.
  bool fresh_temp = false;
  // Hard-link instead of rename, so an existing target is never replaced ("exists").
  // Where hard links are unsupported, renameat2(RENAME_NOREPLACE) gives the same promise.
  bool write_once = false;
  // Create the missing folders above the target with mode 0700.
  bool create_parents = false;
  // Sync the temporary before the move and the folder after it, so the new content also
  // survives a power cut. Without, a killed process still leaves the old or the new content
  // whole (the move is one step, and written pages outlive the process), at no sync's cost.
  bool sync = true;
};

// Writes `bytes` to `path` with mode 0600. Refuses a target that is a link ("is_link"),
// not a regular file ("not_regular"), or a file we may not read ("permission_denied"),
// so a file we could not load is never overwritten. A failure leaves no temporary behind
// and, unless it is the final folder sync, the target unchanged. A temporary name that
// is not one plain file name is "invalid_path". Codes: see os_error.hpp.
[[nodiscard]] utils::Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                               const WriteOptions& options = {});

// True when `name` is the writer's random temporary name of some target:
// ".<name>.<16 lower-case hex>.tmp".
bool is_random_temp_name(std::string_view name);

// Removes from `dir` the temporaries that writes killed before their move left behind:
// the entries whose name `is_temporary` accepts (by default the writer's random names),
// when they are regular files of this user; a link is never followed, nothing else is
// touched. Call at start, before anything in the run writes in `dir`, since a write under
// way would lose its temporary. Answers how many went.
std::size_t remove_stale_temporaries(
    const std::filesystem::path& dir,
    const std::function<bool(std::string_view name)>& is_temporary = is_random_temp_name);

}  // namespace fsutil
