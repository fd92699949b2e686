#pragma once
// The keyboard-event synthesiser: keys by the desktop's virtual key codes and text
// entry. Events go to whatever has the keyboard focus.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_error.hpp"

namespace platform {

// Error code of fast_text when the synthesiser cannot enter text in one go.
inline constexpr const char* FAST_TEXT_UNAVAILABLE = "unavailable";

class KeyEvents {
 public:
  virtual ~KeyEvents() = default;
  [[nodiscard]] virtual PResult<void> press(std::uint16_t key_code) = 0;
  [[nodiscard]] virtual PResult<void> release(std::uint16_t key_code) = 0;
  [[nodiscard]] virtual PResult<void> click(std::uint16_t key_code) = 0;
  // One Unicode character (UTF-8) as one key click.
  [[nodiscard]] virtual PResult<void> unicode_click(const std::string& character) = 0;
  [[nodiscard]] virtual PResult<void> fast_text(const std::string& text) = 0;
};

class KeySynthesizer {
 public:
  virtual ~KeySynthesizer() = default;
  // Fails while the process is not trusted for accessibility.
  [[nodiscard]] virtual PResult<std::unique_ptr<KeyEvents>> create() = 0;
};

}  // namespace platform
