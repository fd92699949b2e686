#pragma once
// One raw keyboard observation of the listener, and one press or release of a registered
// hotkey from the manager.
#include <optional>

#include "olvo_keys/error.hpp"
#include "olvo_keys/types/key.hpp"
#include "olvo_keys/types/modifiers.hpp"

namespace olvo_keys {

struct KeyEvent {
  std::optional<Modifiers> changed_modifier;  // exactly one flag: the modifier key that moved
  Modifiers modifiers = mods::NONE;           // all held after the event, sided; fn from the event
  bool is_key_down = false;
  std::optional<Key> key;  // absent for modifier changes
  bool operator==(const KeyEvent&) const = default;
};

enum class HotkeyState : unsigned char { Pressed, Released };

struct HotkeyEvent {
  HotkeyId id;
  HotkeyState press_state = HotkeyState::Pressed;
  bool operator==(const HotkeyEvent&) const = default;
};

}  // namespace olvo_keys
