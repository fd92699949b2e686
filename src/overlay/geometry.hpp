#pragma once
// The capsule's sizes per display mode and the rule that places it on a display.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/screens.hpp"
#include "settings/enums.hpp"

namespace overlay {

// Width × height in points of the capsule in this mode, compared exactly; unknown modes
// (e.g. "transcribing") get 333 × 65. "chip" is only a size: no show uses it.
platform::Size size_for(std::string_view mode);

inline constexpr platform::Size CREATION_SIZE{333, 65};

// Where a capsule of `size` goes, as its top-left corner in the windowing layer's space
// (origin at the main display's top-left, y downwards, points): centred on the display
// under the pointer (`pointer` in the same space), else on the main display; 15 points
// above the bottom of the work area, or 46 below the display's top edge. Absent without a
// main display.
std::optional<platform::Point> place(const std::vector<platform::Monitor>& monitors,
                                     const std::optional<platform::Monitor>& main_display,
                                     std::optional<platform::Point> pointer, platform::Size size,
                                     settings::OverlayPosition position);

// A point to whole points, truncated toward zero and saturated to 32 bits (NaN gives 0).
std::int32_t to_i32(double value);

}  // namespace overlay
