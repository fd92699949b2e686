/*
 * Uses each enumerator's value as an index into a table of names, so a table must keep its
 * enumeration's order and grow with it: Off::NoRoom is 3 and gives "no_room".
 */
#include "roam/brain/types.hpp"

#include <array>

namespace roam::brain {

std::string_view wire_name(Flag flag) {
  static constexpr std::array<std::string_view, 2> NAMES{"done", "needs_you"};
  return NAMES[static_cast<std::size_t>(flag)];
}

std::string_view wire_name(Off off) {
  static constexpr std::array<std::string_view, 6> NAMES{"user", "kill", "mdm", "no_room", "unsupported", "crash"};
  return NAMES[static_cast<std::size_t>(off)];
}

std::string_view wire_name(Hidden hidden) {
  static constexpr std::array<std::string_view, 6> NAMES{"locked", "mirror", "display", "fullscreen", "call", "tray"};
  return NAMES[static_cast<std::size_t>(hidden)];
}

}  // namespace roam::brain
