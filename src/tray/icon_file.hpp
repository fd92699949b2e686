#pragma once
// Reading a tray image once: the file must be a PNG whose header can be read.
#include <cstdint>
#include <filesystem>
#include <string>

#include "utils/error.hpp"

namespace tray {

struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string bytes;  // the file as read; the platform draws it from the same path
};

// Errors: "io" (cannot be read), "format" (not a PNG image).
[[nodiscard]] utils::Result<IconImage> load_icon(const std::filesystem::path& path);

}  // namespace tray
