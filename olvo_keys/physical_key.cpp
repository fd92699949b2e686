#include "olvo_keys/physical_key.hpp"

#include <array>
#include <string>

#include "olvo_keys/types/hotkey.hpp"
#include "platform/event_tap.hpp"

namespace olvo_keys {

namespace {

namespace tap_keys = platform::tap_keys;

struct ModifierKey {
  Modifiers flags;
  std::uint16_t code;
};

// Unsided names stand for the left key.
constexpr std::array<ModifierKey, 13> MODIFIER_KEYS = {{
    {mods::CMD_LEFT, tap_keys::COMMAND_LEFT},
    {mods::CMD_RIGHT, tap_keys::COMMAND_RIGHT},
    {mods::CMD, tap_keys::COMMAND_LEFT},
    {mods::SHIFT_LEFT, tap_keys::SHIFT_LEFT},
    {mods::SHIFT_RIGHT, tap_keys::SHIFT_RIGHT},
    {mods::SHIFT, tap_keys::SHIFT_LEFT},
    {mods::CTRL_LEFT, tap_keys::CONTROL_LEFT},
    {mods::CTRL_RIGHT, tap_keys::CONTROL_RIGHT},
    {mods::CTRL, tap_keys::CONTROL_LEFT},
    {mods::OPT_LEFT, tap_keys::OPTION_LEFT},
    {mods::OPT_RIGHT, tap_keys::OPTION_RIGHT},
    {mods::OPT, tap_keys::OPTION_LEFT},
    {mods::FN, tap_keys::FUNCTION},
}};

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
  if (parsed->key) return not_one_key(name);
  for (const auto& entry : MODIFIER_KEYS) {
    if (entry.flags == parsed->modifiers) return PhysicalKey{PhysicalKey::Kind::Key, entry.code, 0};
  }
  return not_one_key(name);
}

}  // namespace olvo_keys
