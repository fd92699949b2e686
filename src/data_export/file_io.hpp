#pragma once
// Writing the archive where the user chose, so that no existing file is ever replaced:
// a private temporary in the same folder, synced, then hard-linked to the new name
// (exclusive: a target that exists fails) and removed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/answer_codes.hpp"
#include "data_export/snapshot.hpp"
#include "utils/error.hpp"

namespace utils {
class Clock;
}

namespace data_export::file_io {

inline constexpr std::string_view INVALID_PATH = bridge::codes::data_export_error::INVALID_PATH;
inline constexpr std::string_view WRITE = bridge::codes::data_export_error::WRITE;
inline constexpr std::string_view EXISTS = bridge::codes::data_export_error::EXISTS;

// ".mirn-export-<pid>-<nanoseconds since the epoch>-<sequence>.tmp"; each call takes the
// next number of a process-wide sequence. nullopt when the clock is before the epoch.
std::optional<std::string> temp_name(utils::Clock& clock);

// "exists" when the target was already there, "write" for anything else.
std::string link_error_code(const utils::Error& error);

// Codes: "tooLarge", "invalidPath" (not absolute, no plain file name, not ".json" in any
// case, no parent), "write", "exists". On success the file holds exactly `bytes` with mode
// 0600; on any failure nothing is left behind and nothing existing changed.
[[nodiscard]] Coded<void> write_archive(const std::filesystem::path& target, std::string_view bytes,
                                        utils::Clock& clock);

}  // namespace data_export::file_io
