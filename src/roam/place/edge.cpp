/*
 * Gives the words for walls and missing room; NAMES must keep the order of Edge.
 */
#include "roam/place/edge.hpp"

#include <array>

namespace roam::place {

std::string_view wire_name(Edge edge) {
  static constexpr std::array<std::string_view, 4> NAMES{"bottom", "right", "top", "left"};
  return NAMES[static_cast<std::size_t>(edge)];
}

std::string_view wire_name(NoRoom) { return "small"; }

}  // namespace roam::place
