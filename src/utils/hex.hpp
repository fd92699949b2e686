#pragma once
// Lower-case hexadecimal text of bytes, two digits per byte, and its reverse.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.hpp"

namespace utils {

std::string to_hex(std::span<const std::uint8_t> bytes);
std::string to_hex(std::string_view bytes);

// Accepts either letter case; an odd length or a non-hex character fails with "invalid_hex".
[[nodiscard]] Result<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace utils
