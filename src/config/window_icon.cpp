#include "config/window_icon.hpp"

#include <array>

namespace config {

namespace {

constexpr int N = WINDOW_ICON_SIZE;

// A rounded tile in the brand colour with a white dot: drawn, not stored, so the
// executable carries no image file for it.
constexpr std::array<std::uint8_t, N * N * 4> draw() {
  std::array<std::uint8_t, N * N * 4> pixels{};
  constexpr int radius = 7;
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const int cx = x < radius ? radius : (x > N - 1 - radius ? N - 1 - radius : x);
      const int cy = y < radius ? radius : (y > N - 1 - radius ? N - 1 - radius : y);
      const bool tile = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
      const int dx = 2 * x + 1 - N;
      const int dy = 2 * y + 1 - N;
      const bool dot = dx * dx + dy * dy <= 12 * 12;
      auto* p = &pixels[static_cast<std::size_t>((y * N + x) * 4)];
      if (dot) {
        p[0] = p[1] = p[2] = p[3] = 0xFF;
      } else if (tile) {
        p[0] = 0x2E, p[1] = 0x7D, p[2] = 0x6B, p[3] = 0xFF;
      }
    }
  }
  return pixels;
}

constexpr auto ICON = draw();

}  // namespace

std::span<const std::uint8_t> default_window_icon() {
  return ICON;
}

}  // namespace config
