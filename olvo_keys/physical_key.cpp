/*
 * Resolves a name to one key code or mouse button by parsing it as a shortcut and then refusing
 * whatever is more than one key. Names therefore follow the shortcut parser's spelling rules, and
 * its errors are passed on unchanged.
 */
#include "olvo_keys/physical_key.hpp"

#include <optional>
#include <string>

#include "olvo_keys/tap_codes.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "platform/event_tap.hpp"

namespace olvo_keys {

namespace {

// An unsided name stands for the left key.
std::optional<std::uint16_t> modifier_key_code(Modifiers m) {
  if (m == mods::FN) return platform::tap_keys::FUNCTION;
  for (const auto& kind : tap_kinds()) {
    if (m == kind.right) return kind.right_code;
    // Whole values are compared, not single bits, so a mix of kinds such as ctrl_left+shift_left
    // matches no row and is refused as a chord.
    if (m == kind.left || m == (kind.left | kind.right)) return kind.left_code;
  }
  return std::nullopt;
}

std::expected<PhysicalKey, Error> not_one_key(std::string_view name) {
  return std::unexpected(Error::invalid_format("not one physical key: '" + std::string(name) + "'"));
}

}  // namespace

std::expected<PhysicalKey, Error> physical_key_from_str(std::string_view name) {
  auto parsed = Hotkey::from_str(name);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->key && parsed->modifiers == mods::NONE) {
    switch (*parsed->key) {
      case Key::MouseLeft:
        return PhysicalKey{PhysicalKey::Kind::Button, 0, 0};
      case Key::MouseRight:
        return PhysicalKey{PhysicalKey::Kind::Button, 0, 1};
      case Key::MouseMiddle:
        return PhysicalKey{PhysicalKey::Kind::Button, 0, 2};
      case Key::MouseX1:
        return PhysicalKey{PhysicalKey::Kind::Button, 0, 3};
      case Key::MouseX2:
        return PhysicalKey{PhysicalKey::Kind::Button, 0, 4};
      default:
        break;
    }
    if (auto code = key_to_keycode(*parsed->key)) return PhysicalKey{PhysicalKey::Kind::Key, *code, 0};
    return not_one_key(name);
  }
  // A key still present here came with modifiers, as in "ctrl+k". Past this line only modifiers
  // are left, and never an empty set, because the parser refuses that.
  if (parsed->key) return not_one_key(name);
  if (auto code = modifier_key_code(parsed->modifiers)) return PhysicalKey{PhysicalKey::Kind::Key, *code, 0};
  return not_one_key(name);
}

}  // namespace olvo_keys
