#pragma once
// Reading a private file without ever following a link in its place.
#include <cstddef>
#include <filesystem>
#include <string>

#include "utils/error.hpp"

namespace fsutil {

inline constexpr std::size_t DEFAULT_READ_LIMIT = 16 * 1024 * 1024;

// The whole content of the regular file at `path`. The final component is opened with
// O_NOFOLLOW and O_NONBLOCK and checked with fstat, so a link swapped in is refused
// ("is_link") and a pipe cannot stall the call ("not_regular"). More than `max_bytes`
// (also a file that grows while read) fails with "too_large". See os_error.hpp for the
// codes; only "not_found" means nothing is there.
[[nodiscard]] utils::Result<std::string> read_private(const std::filesystem::path& path,
                                                      std::size_t max_bytes = DEFAULT_READ_LIMIT);

// Something other than a regular file stands at `path` itself: a link (also one that
// leads nowhere), a folder, pipe, socket or device. read_private never reads such an
// entry, so a store found there is set aside as a damaged one is. False when nothing is
// there or the look fails.
bool is_other_than_file(const std::filesystem::path& path);

}  // namespace fsutil
