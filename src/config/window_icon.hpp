#pragma once
// The icon of any window that sets none of its own: 32 × 32 RGBA pixels, rows top to
// bottom, 4,096 bytes.
#include <cstdint>
#include <span>

namespace config {

inline constexpr int WINDOW_ICON_SIZE = 32;

std::span<const std::uint8_t> default_window_icon();

}  // namespace config
