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

std::string_view wire_name(Pose pose) {
  static constexpr std::array<std::string_view, 16> NAMES{"sit",     "wait",  "walk",     "sleep",  "flag",  "nod",
                                                          "play",    "petting", "feed",   "highfive", "dance", "fidget",
                                                          "cheer",   "hello", "rarest",   "wake"};
  return NAMES[static_cast<std::size_t>(pose)];
}

}  // namespace roam::brain
