#pragma once
// The on-screen windows front to back, and the tops of the active displays.
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct WindowInfo {
  std::int64_t layer = 0;
  double top = 0;     // points, y down from the top of the main display
  double height = 0;  // points
  std::int32_t owner_pid = 0;
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // Any thread. nullopt when the list, or any window's layer, bounds or owner, cannot be read.
  virtual std::optional<std::vector<WindowInfo>> on_screen_windows() const = 0;
  // At most 16 displays.
  virtual std::vector<double> display_tops() const = 0;
};

}  // namespace platform
