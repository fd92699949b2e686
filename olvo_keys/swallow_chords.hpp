#pragma once
// The hotkeys of a blocking set as the key presses a platform must claim in advance when it
// cannot delete an event after seeing it: a keyed hotkey is its key under its modifier
// kinds; a modifier-only hotkey is each of its modifier keys under the other kinds. Mouse
// buttons are never swallowed and yield nothing.
#include <vector>

#include "olvo_keys/types/hotkey.hpp"
#include "platform/event_tap.hpp"

namespace olvo_keys {

std::vector<platform::SwallowChord> swallow_chords_for(const std::vector<Hotkey>& hotkeys);

}  // namespace olvo_keys
