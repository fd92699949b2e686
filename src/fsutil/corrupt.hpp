#pragma once
// Setting an unparsable JSON store aside, so the defaults that replace it never destroy
// what the user had. The pattern for a store:
//   read_private → "not_found": empty store, writable;
//                  any other error: empty store, but never write over the file;
//   parse fails  → set_aside_corrupt(path, now), log it, empty store, writable.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "utils/error.hpp"

namespace fsutil {

// "<stem>.corrupt-<unix secs>.json" in the same folder: notes.json → notes.corrupt-1700000000.json.
std::filesystem::path corrupt_path(const std::filesystem::path& path, std::int64_t unix_secs);

// Renames `path` to corrupt_path(path, now in whole Unix seconds) and syncs the folder;
// when that name is taken, "<stem>.corrupt-<secs>-<n>.json" with the first free n.
// Returns the new path. Codes: see os_error.hpp.
[[nodiscard]] utils::Result<std::filesystem::path> set_aside_corrupt(const std::filesystem::path& path,
                                                                     std::chrono::system_clock::time_point now);

// Sets aside whatever stands at `path` (a file of any kind, a folder, a link: the entry
// itself is renamed, never what a link leads to) as "<stem>.corrupt-<unix secs><ext>",
// keeping its own extension: history.db → history.corrupt-1700000000.db, recordings →
// recordings.corrupt-1700000000; when that name is taken, "-<n>" follows the seconds.
// Each companion "<path><suffix>" that is there (a database's journal) moves first to
// the new name with the same suffix, so the copy keeps it and nothing of it stays beside
// the file that replaces it. Returns the new path. Codes: see os_error.hpp.
[[nodiscard]] utils::Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& path,
                                                                     std::chrono::system_clock::time_point now,
                                                                     std::span<const std::string_view> companions = {});

}  // namespace fsutil
