/*
 * Translates between sided modifier flags and the event tap's key codes and bits through one table
 * with a row for each two-sided kind. Fn has a single key and no sides, so it stays out of the
 * table and the functions handle it separately.
 */
#include "olvo_keys/tap_codes.hpp"

#include <array>

#include "platform/event_tap.hpp"

namespace olvo_keys {

namespace {

namespace tap_flags = platform::tap_flags;
namespace tap_keys = platform::tap_keys;

constexpr std::array<TapKind, 4> KINDS = {{
    {mods::CTRL_LEFT, mods::CTRL_RIGHT, tap_flags::CONTROL, tap_keys::CONTROL_LEFT, tap_keys::CONTROL_RIGHT},
    {mods::OPT_LEFT, mods::OPT_RIGHT, tap_flags::ALTERNATE, tap_keys::OPTION_LEFT, tap_keys::OPTION_RIGHT},
    {mods::SHIFT_LEFT, mods::SHIFT_RIGHT, tap_flags::SHIFT, tap_keys::SHIFT_LEFT, tap_keys::SHIFT_RIGHT},
    {mods::CMD_LEFT, mods::CMD_RIGHT, tap_flags::COMMAND, tap_keys::COMMAND_LEFT, tap_keys::COMMAND_RIGHT},
}};

}  // namespace

std::span<const TapKind> tap_kinds() {
  return KINDS;
}

std::optional<Modifiers> modifier_of_key_code(std::uint16_t code) {
  if (code == tap_keys::FUNCTION) return mods::FN;
  for (const auto& kind : KINDS) {
    if (code == kind.left_code) return kind.left;
    if (code == kind.right_code) return kind.right;
  }
  return std::nullopt;
}

// Sides are lost here: left, right or both control flags all give CONTROL once. CMD_RIGHT with FN
// gives COMMAND | SECONDARY_FN.
std::uint64_t tap_flags_of(Modifiers m) {
  std::uint64_t flags = (m & mods::FN) ? tap_flags::SECONDARY_FN : 0;
  for (const auto& kind : KINDS) {
    if (m & (kind.left | kind.right)) flags |= kind.flag;
  }
  return flags;
}

}  // namespace olvo_keys
