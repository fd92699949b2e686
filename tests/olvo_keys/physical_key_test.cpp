// Physical keys named as in shortcut text, as the control socket and tests script them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/physical_key.hpp"
#include "platform/event_tap.hpp"

namespace {

using olvo_keys::PhysicalKey;
namespace tap_keys = platform::tap_keys;

TEST(PhysicalKey, NamesOneKeyOrButton) {
  // The last two values are the key code and the button, and the one that does not apply is 0.
  // Names without a side, such as ctrl and shift, mean the left key, and "Escape" shows that
  // capitals are accepted. Numbered mouse names count from one but buttons from zero, so mouse3 is
  // button 2 and mouse5 is button 4.
  const std::vector<std::pair<std::string, PhysicalKey>> keys = {
      {"option_right", {PhysicalKey::Kind::Key, tap_keys::OPTION_RIGHT, 0}},
      {"altgr", {PhysicalKey::Kind::Key, tap_keys::OPTION_RIGHT, 0}},
      {"ctrl", {PhysicalKey::Kind::Key, tap_keys::CONTROL_LEFT, 0}},
      {"rcmd", {PhysicalKey::Kind::Key, tap_keys::COMMAND_RIGHT, 0}},
      {"shift", {PhysicalKey::Kind::Key, tap_keys::SHIFT_LEFT, 0}},
      {"fn", {PhysicalKey::Kind::Key, tap_keys::FUNCTION, 0}},
      {"capslock", {PhysicalKey::Kind::Key, tap_keys::CAPS_LOCK, 0}},
      {"space", {PhysicalKey::Kind::Key, 0x31, 0}},
      {"Escape", {PhysicalKey::Kind::Key, 0x35, 0}},
      {"mouseleft", {PhysicalKey::Kind::Button, 0, 0}},
      {"rmb", {PhysicalKey::Kind::Button, 0, 1}},
      {"mouse3", {PhysicalKey::Kind::Button, 0, 2}},
      {"back", {PhysicalKey::Kind::Button, 0, 3}},
      {"mouse5", {PhysicalKey::Kind::Button, 0, 4}},
  };
  for (const auto& [name, expected] : keys) {
    auto parsed = olvo_keys::physical_key_from_str(name);
    ASSERT_TRUE(parsed.has_value()) << name;
    EXPECT_EQ(*parsed, expected) << name;
  }
  // Three different refusals: text that parses but is not a single physical key, empty text, and a
  // name that is not known. f21 falls in the first group and hyper in the last, so the two
  // messages must not be merged.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"ctrl+k", "Invalid hotkey format: not one physical key: 'ctrl+k'"},
      {"ctrl+shift", "Invalid hotkey format: not one physical key: 'ctrl+shift'"},
      {"f21", "Invalid hotkey format: not one physical key: 'f21'"},
      {"", "Hotkey cannot be empty (must have at least a key or modifiers)"},
      {"hyper", "Unknown key: hyper"},
  };
  for (const auto& [name, message] : refused) {
    auto parsed = olvo_keys::physical_key_from_str(name);
    ASSERT_FALSE(parsed.has_value()) << name;
    EXPECT_EQ(parsed.error().message(), message);
  }
}

}  // namespace
