#pragma once
// The archive file's bytes and the snapshot's fingerprint. Both are the same two-space
// pretty JSON (UTF-8 kept, numbers as Python writes them, no final newline), built in a
// buffer that refuses to grow past 16 MiB, so an archive re-serialised by a standard
// JSON library with indent 2 gives the same bytes.
#include <chrono>
#include <cstddef>
#include <string>

#include "data_export/snapshot.hpp"

namespace utils {
class Clock;
}

namespace data_export {

inline constexpr std::size_t MAX_ARCHIVE_BYTES = 16 * 1024 * 1024;
inline constexpr std::string_view ARCHIVE_FORMAT = "mirn-local-archive";
inline constexpr std::string_view DICTIONARY_SOURCE = "local-account-cache";

// The complete archive file, "exported_at" read from `clock`'s wall time; "tooLarge"
// above 16 MiB.
[[nodiscard]] Coded<std::string> archive_bytes(const ExportSnapshot& snapshot, utils::Clock& clock);

// SHA-256 of the snapshot written alone at the top level, as 64 lower-case hex digits;
// the header (and so the export time) is not covered. "tooLarge" above 16 MiB.
[[nodiscard]] Coded<std::string> fingerprint(const ExportSnapshot& snapshot);

// RFC 3339 in UTC with "+00:00", the fraction in 3, 6 or 9 digits (the fewest that hold
// the nanoseconds exactly) or none when it is zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// "mirn-archive-<yyyymmdd-hhmmss in UTC>.json"
std::string suggested_file_name(std::chrono::system_clock::time_point time);

}  // namespace data_export
