#pragma once
// The closed set of keys a hotkey can name: letters, digits, function and navigation
// keys, punctuation, keypad, lock keys and mouse buttons. Modifier keys are not keys here
// but modifier flags.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "olvo_keys/error.hpp"

namespace olvo_keys {

enum class Key : std::uint8_t {
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  PlayPause,
  Stop,
  PrevTrack,
  NextTrack,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  Space,
  Return,
  Tab,
  Escape,
  Delete,
  ForwardDelete,
  Insert,
  Pause,
  Home,
  End,
  PageUp,
  PageDown,
  Left,
  Right,
  Up,
  Down,
  Minus,
  Equal,
  LeftBracket,
  RightBracket,
  Backslash,
  Semicolon,
  Quote,
  Comma,
  Period,
  Slash,
  Grave,
  Section,
  Yen,
  JisUnderscore,
  Eisu,
  Kana,
  Keypad0,
  Keypad1,
  Keypad2,
  Keypad3,
  Keypad4,
  Keypad5,
  Keypad6,
  Keypad7,
  Keypad8,
  Keypad9,
  KeypadDecimal,
  KeypadMultiply,
  KeypadPlus,
  KeypadClear,
  KeypadDivide,
  KeypadEnter,
  KeypadMinus,
  KeypadEquals,
  KeypadComma,
  CapsLock,
  ScrollLock,
  NumLock,
  PrintScreen,
  ContextMenu,
  Dictation,
  MouseLeft,
  MouseRight,
  MouseMiddle,
  MouseX1,
  MouseX2
};

inline constexpr std::size_t KEY_COUNT = 126;

// Every key in its order.
std::span<const Key> all_keys();

// Trims white space, lower-cases and looks the text up among every name of a key
// ("del" is forward delete, "globe" the dictation key). Unknown: UnknownKey carrying the
// trimmed text as written.
[[nodiscard]] std::expected<Key, Error> key_from_str(std::string_view text);
// "A", "F5", "KeypadPlus", "MouseX1", "§".
std::string_view key_display(Key key);

// The Mac layout's virtual key code of the key, when one maps to it (the numbering the
// event tap reports). Mouse buttons and media keys have none.
std::optional<std::uint16_t> key_to_keycode(Key key);
// The key of a virtual key code; codes above 176 and those of no key give none.
std::optional<Key> keycode_to_key(std::int64_t code);

}  // namespace olvo_keys
