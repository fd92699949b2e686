#pragma once
// The "olvo-keys-event" payload of one key observation while the settings page records a
// key: {"modifiers","key","is_key_down","hotkey_string"}.
#include <string>

#include "olvo_keys/key_event.hpp"

namespace shortcut {

std::string key_event_payload(const olvo_keys::KeyEvent& event);

}  // namespace shortcut
