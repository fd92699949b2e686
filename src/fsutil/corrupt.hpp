#pragma once
// Setting an unparsable JSON store aside, so the defaults that replace it never destroy
// what the user had. The pattern for a store:
//   read_private → "not_found": empty store, writable;
//                  any other error: empty store, but never write over the file;
//   parse fails  → set_aside_corrupt(path, now), log it, empty store, writable.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "utils/error.hpp"

namespace fsutil {

// "<stem>.corrupt-<unix secs>.json" in the same folder: notes.json → notes.corrupt-1700000000.json.
std::filesystem::path corrupt_path(const std::filesystem::path& path, std::int64_t unix_secs);

// Renames `path` to corrupt_path(path, now in whole Unix seconds) and syncs the folder;
// when that name is taken, "<stem>.corrupt-<secs>-<n>.json" with the first free n.
// Returns the new path. Codes: see os_error.hpp.
[[nodiscard]] utils::Result<std::filesystem::path> set_aside_corrupt(const std::filesystem::path& path,
                                                                     std::chrono::system_clock::time_point now);

}  // namespace fsutil
