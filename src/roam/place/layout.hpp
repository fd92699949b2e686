#pragma once
// Where the pet may walk: the display it uses, the rectangle the Dock and the menu bar
// leave free, the size of its box and cells, and the perimeter of box positions.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "roam/place/edge.hpp"
#include "roam/place/perimeter.hpp"

namespace roam::place {

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Rect&) const = default;
};

// One display, in points with y growing upward, in the system's order.
struct Screen {
  Rect frame;
  Rect visible;            // the frame without the menu bar and the Dock
  double top_inset = 0;    // top of the safe-area insets (a notch)
  bool operator==(const Screen&) const = default;
};

enum class DockSide : std::uint8_t { Bottom, Left, Right };

// The Dock's preferences; the defaults stand for missing values.
struct DockPrefs {
  DockSide side = DockSide::Bottom;
  double tilesize = 48;
  bool autohide = false;
  bool magnification = false;
  std::optional<double> largesize;  // absent: the tilesize
};

// "left" and "right" name their sides; anything else, or nothing, is the bottom.
DockSide dock_side(std::optional<std::string_view> orientation);

struct Layout {
  std::optional<NoRoom> no_room;
  double origin_x = 0;  // lower-left corner of the usable rectangle
  double origin_y = 0;
  std::uint32_t cell = 0;  // points per sprite pixel and per perimeter step
  double box = 0;          // side of the pet's square box, points
  std::uint32_t size = 0;  // the box's side in cells: 17 or 31
  std::uint32_t across = 0;
  std::uint32_t up = 0;
  Rect screen;  // the chosen display's frame
  bool operator==(const Layout&) const = default;

  // Absent when there is no room to walk.
  std::optional<Perimeter> perimeter() const;
};

// `character` is the character setting (empty, a cartoon id, or "real-<breed>");
// `size` the size setting (0-4, higher counts as 4; used by realistic breeds only).
Layout layout(std::span<const Screen> screens, const DockPrefs& dock, std::string_view character, std::uint8_t size);

// The box's rectangle on screen for a perimeter position; needs a layout with room.
Rect cell_origin(const Layout& layout, std::uint32_t pos);

}  // namespace roam::place
