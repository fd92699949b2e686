#pragma once
// One physical key or mouse button named as in shortcut text: "option_right", "ctrl"
// (an unsided name means the left key), "fn", "space", "mouse4". For scripting input.
#include <cstdint>
#include <expected>
#include <string_view>

#include "olvo_keys/error.hpp"

namespace olvo_keys {

struct PhysicalKey {
  enum class Kind : std::uint8_t { Key, Button };
  Kind kind = Kind::Key;
  std::uint16_t key_code = 0;  // Kind::Key: virtual key code
  std::int64_t button = 0;     // Kind::Button: 0 left, 1 right, 2 middle, 3 and 4 side buttons
  bool operator==(const PhysicalKey&) const = default;
};

// Errors: the parser's for bad text; InvalidHotkeyFormat for a chord or a key that has no
// key code ("f21").
[[nodiscard]] std::expected<PhysicalKey, Error> physical_key_from_str(std::string_view name);

}  // namespace olvo_keys
