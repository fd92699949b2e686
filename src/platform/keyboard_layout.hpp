#pragma once
// The current keyboard layout: which characters a key types.
#include <cstdint>
#include <string>

#include "platform/platform_error.hpp"

namespace platform {

// Error codes of translate.
inline constexpr const char* LAYOUT_NO_INPUT_SOURCE = "no_input_source";
inline constexpr const char* LAYOUT_NO_DATA = "no_layout_data";
inline constexpr const char* LAYOUT_EMPTY_DATA = "empty_layout_data";

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // The UTF-16 units the key types with no dead keys, with or without Command held; an
  // empty text when the key types nothing.
  [[nodiscard]] virtual PResult<std::u16string> translate(std::uint16_t key_code, bool command_held) const = 0;
};

}  // namespace platform
