/*
 * Classifies modifier key codes and maps the left and right key of a kind to one shared flag bit.
 */
#include "platform/event_tap.hpp"

namespace platform {

bool is_modifier_key(std::uint16_t key_code) {
  // The codes run unbroken from 0x36 to 0x3F, with caps lock (0x39) the one exception inside the
  // range.
  return key_code >= tap_keys::COMMAND_RIGHT && key_code <= tap_keys::FUNCTION && key_code != tap_keys::CAPS_LOCK;
}

std::uint64_t flag_of_modifier_key(std::uint16_t key_code) {
  switch (key_code) {
    case tap_keys::COMMAND_LEFT:
    case tap_keys::COMMAND_RIGHT:
      return tap_flags::COMMAND;
    case tap_keys::SHIFT_LEFT:
    case tap_keys::SHIFT_RIGHT:
      return tap_flags::SHIFT;
    case tap_keys::OPTION_LEFT:
    case tap_keys::OPTION_RIGHT:
      return tap_flags::ALTERNATE;
    case tap_keys::CONTROL_LEFT:
    case tap_keys::CONTROL_RIGHT:
      return tap_flags::CONTROL;
    case tap_keys::FUNCTION:
      return tap_flags::SECONDARY_FN;
    default:
      return 0;
  }
}

}  // namespace platform
