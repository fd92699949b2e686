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
  double left = 0;   // points from the main display's left edge
  double width = 0;  // points
  std::optional<double> alpha;  // 0-1; absent when the system does not say
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // Any thread. nullopt when the list, or any window's layer, bounds or owner, cannot be read.
  virtual std::optional<std::vector<WindowInfo>> on_screen_windows() const = 0;
  // At most 16 displays.
  virtual std::vector<double> display_tops() const = 0;
  // The process that draws the system's Dock; absent where there is none.
  virtual std::optional<std::int32_t> dock_pid() const { return std::nullopt; }
};

}  // namespace platform
