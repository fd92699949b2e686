/*
 * Turns an error's kind and its payload into the fixed text that callers see. Kinds with a text
 * append it to their sentence, and a missing hotkey quotes its id, so id 3 reads "Hotkey with id
 * HotkeyId(3) not found".
 */
#include "olvo_keys/error.hpp"

#include "utils/debug_fmt.hpp"

namespace olvo_keys {

std::string hotkey_id_debug(HotkeyId id) {
  return utils::debug_tuple("HotkeyId", std::to_string(id.value));
}

std::string Error::message() const {
  switch (kind_) {
    case Kind::AccessibilityNotGranted:
      return "Accessibility permission not granted. Please enable it in System Settings > Privacy & Security > "
             "Accessibility";
    case Kind::EventTapFailed:
      return "Failed to create event tap: " + text_;
    case Kind::HotkeyNotFound:
      return "Hotkey with id " + hotkey_id_debug(id_) + " not found";
    case Kind::AlreadyRegistered:
      return "Hotkey already registered: " + text_;
    case Kind::EventLoopNotRunning:
      return "Event loop not running";
    case Kind::Timeout:
      return "Operation timed out";
    case Kind::EmptyHotkey:
      return "Hotkey cannot be empty (must have at least a key or modifiers)";
    case Kind::InvalidHotkeyFormat:
      return "Invalid hotkey format: " + text_;
    case Kind::UnknownKey:
      return "Unknown key: " + text_;
  }
  // Reached only if kind_ holds a value outside the enumerators; the result is then an empty
  // string.
  return {};
}

}  // namespace olvo_keys
