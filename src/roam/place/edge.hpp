#pragma once
// The walls of the pet's perimeter and the small geometry words the pages receive.
#include <cstdint>
#include <string_view>

namespace roam::place {

// The wall the pet stands on, in perimeter order (counterclockwise from the bottom).
enum class Edge : std::uint8_t { Bottom, Right, Top, Left };

// The corner of the pet's window in which its box sits.
struct Corner {
  bool right = false;
  bool top = false;
  bool operator==(const Corner&) const = default;
};

// Why the pet cannot walk round the display: its free area is too small.
enum class NoRoom : std::uint8_t { Small };

// "bottom", "right", "top", "left".
std::string_view wire_name(Edge edge);
// "small".
std::string_view wire_name(NoRoom no_room);

}  // namespace roam::place
