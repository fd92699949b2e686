#pragma once
// The audio file of a history row: a plain name inside the recordings folder.
#include <filesystem>
#include <string_view>

#include "utils/error.hpp"

namespace managers::history {

// The name must be 5 to 128 bytes, end in ".wav" and otherwise hold only ASCII letters,
// digits, "-" and "_" ("invalid_recording_filename", "Invalid recording filename"). An
// existing entry there that is not a regular file (a link, a folder) fails with
// "invalid_recording_file" ("Invalid recording file"); a missing one still gives its path.
[[nodiscard]] utils::Result<std::filesystem::path> recording_path(const std::filesystem::path& folder,
                                                                  std::string_view file_name);

}  // namespace managers::history
