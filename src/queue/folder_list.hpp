#pragma once
// The entry names of one queue folder, in the order the file system lists them.
#include <filesystem>
#include <string>
#include <vector>

#include "utils/io_error.hpp"

namespace queue {

// Fails only when the folder cannot be opened; "." and ".." are left out.
[[nodiscard]] utils::IoResult<std::vector<std::string>> folder_names(const std::filesystem::path& folder);

}  // namespace queue
