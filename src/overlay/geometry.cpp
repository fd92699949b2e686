/*
 * Gives the capsule's size for each mode and the top-left corner that centres it on the display
 * under the pointer. Monitor frames are converted with the main display's height, so they can be
 * compared with a pointer already measured from the top left. Nothing here keeps state.
 */
#include "overlay/geometry.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace overlay {

namespace {

constexpr double BOTTOM_GAP = 15;
constexpr double TOP_GAP = 46;

// Negative sizes and NaN become 0, so such a display contains no pointer.
std::uint32_t to_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Left ≤ px < left + w and top ≤ py < top + h, on the display's whole points.
bool contains(const platform::Rect& top_left_frame, platform::Point pointer) {
  // Held in 64 bits because left + w can pass the 32-bit range.
  const std::int64_t left = to_i32(top_left_frame.origin.x);
  const std::int64_t top = to_i32(top_left_frame.origin.y);
  const std::int64_t w = to_u32(top_left_frame.size.width);
  const std::int64_t h = to_u32(top_left_frame.size.height);
  const std::int64_t px = to_i32(pointer.x);
  const std::int64_t py = to_i32(pointer.y);
  // With two displays 1920 wide starting at 0 and 1920, px 1920 belongs to the second only.
  return left <= px && px < left + w && top <= py && py < top + h;
}

}  // namespace

// Casting a double outside the target's range is undefined, so the limits are clamped and NaN
// becomes 0 first. The cast drops the fraction: -3.7 gives -3.
std::int32_t to_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (value <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

platform::Size size_for(std::string_view mode) {
  if (mode == "recording") return {333, 91};
  if (mode == "streaming") return {520, 182};
  if (mode == "notice") return {572, 65};
  if (mode == "copy") return {572, 125};
  if (mode == "chip") return {416, 65};
  // Any other mode, such as "transcribing", gets this size.
  return {333, 65};
}

std::optional<platform::Point> place(const std::vector<platform::Monitor>& monitors,
                                     const std::optional<platform::Monitor>& main_display,
                                     std::optional<platform::Point> pointer, platform::Size size,
                                     settings::OverlayPosition position) {
  // Without the main display there is no origin to measure the windowing layer's space from.
  if (!main_display) return std::nullopt;
  const double main_height = main_display->frame.size.height;
  // Stays the main display when the pointer is unknown or on no monitor; where frames overlap, the
  // first match wins.
  const platform::Monitor* chosen = &*main_display;
  if (pointer) {
    for (const auto& monitor : monitors) {
      if (contains(platform::to_top_left(monitor.frame, main_height), *pointer)) {
        chosen = &monitor;
        break;
      }
    }
  }
  const platform::Rect frame = platform::to_top_left(chosen->frame, main_height);
  const platform::Rect work = platform::to_top_left(chosen->work_area, main_height);
  const double x = frame.origin.x + (frame.size.width - size.width) * 0.5;
  // The top gap counts from the full frame, the bottom gap from the work area. A work area from 25
  // to 825 puts a 65 high capsule at 825 - 65 - 15 = 745.
  const double y = position == settings::OverlayPosition::Top
                       ? frame.origin.y + TOP_GAP
                       : work.origin.y + work.size.height - size.height - BOTTOM_GAP;
  return platform::Point{x, y};
}

}  // namespace overlay
