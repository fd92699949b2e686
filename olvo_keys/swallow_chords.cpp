#include "olvo_keys/swallow_chords.hpp"

#include <algorithm>
#include <array>

namespace olvo_keys {

namespace {

namespace tap_flags = platform::tap_flags;
namespace tap_keys = platform::tap_keys;

struct KindKeys {
  Modifiers left;
  Modifiers right;
  std::uint64_t flag;
  std::uint16_t left_code;
  std::uint16_t right_code;
};

constexpr std::array<KindKeys, 4> KINDS = {{
    {mods::CTRL_LEFT, mods::CTRL_RIGHT, tap_flags::CONTROL, tap_keys::CONTROL_LEFT, tap_keys::CONTROL_RIGHT},
    {mods::OPT_LEFT, mods::OPT_RIGHT, tap_flags::ALTERNATE, tap_keys::OPTION_LEFT, tap_keys::OPTION_RIGHT},
    {mods::SHIFT_LEFT, mods::SHIFT_RIGHT, tap_flags::SHIFT, tap_keys::SHIFT_LEFT, tap_keys::SHIFT_RIGHT},
    {mods::CMD_LEFT, mods::CMD_RIGHT, tap_flags::COMMAND, tap_keys::COMMAND_LEFT, tap_keys::COMMAND_RIGHT},
}};

std::uint64_t held_flags(Modifiers m) {
  std::uint64_t flags = (m & mods::FN) ? tap_flags::SECONDARY_FN : 0;
  for (const auto& kind : KINDS) {
    if (m & (kind.left | kind.right)) flags |= kind.flag;
  }
  return flags;
}

void add_modifier_only(Modifiers m, std::vector<platform::SwallowChord>& out) {
  std::uint64_t all = held_flags(m);
  for (const auto& kind : KINDS) {
    std::uint64_t others = all & ~kind.flag;
    if (m & kind.left) out.push_back({kind.left_code, others});
    if (m & kind.right) out.push_back({kind.right_code, others});
  }
  if (m & mods::FN) out.push_back({tap_keys::FUNCTION, all & ~tap_flags::SECONDARY_FN});
}

}  // namespace

std::vector<platform::SwallowChord> swallow_chords_for(const std::vector<Hotkey>& hotkeys) {
  std::vector<platform::SwallowChord> out;
  for (const auto& hotkey : hotkeys) {
    if (!hotkey.key) {
      add_modifier_only(hotkey.modifiers, out);
    } else if (auto code = key_to_keycode(*hotkey.key)) {
      out.push_back({*code, held_flags(hotkey.modifiers)});
    }
  }
  std::ranges::sort(out);
  auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

}  // namespace olvo_keys
