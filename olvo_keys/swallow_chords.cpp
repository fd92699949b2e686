/*
 * Expands hotkeys into pairs of key code and required modifier bits, then sorts them and drops
 * repeats.
 */
#include "olvo_keys/swallow_chords.hpp"

#include <algorithm>

#include "olvo_keys/tap_codes.hpp"

namespace olvo_keys {

namespace {

namespace tap_flags = platform::tap_flags;
namespace tap_keys = platform::tap_keys;

void add_modifier_only(Modifiers m, std::vector<platform::SwallowChord>& out) {
  std::uint64_t all = tap_flags_of(m);
  for (const auto& kind : tap_kinds()) {
    // The key pressed last completes the hotkey, so each takes its turn: ctrl_left+shift_left
    // gives left control under SHIFT and left shift under CONTROL.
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
      out.push_back({*code, tap_flags_of(hotkey.modifiers)});
    }
  }
  // Unique removes only neighbours, so sorting comes first. Repeats arise because the bits carry
  // no side: command_left+k and command_right+k give the same pair.
  std::ranges::sort(out);
  auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

}  // namespace olvo_keys
