/*
 * Converts between key names, display labels and virtual key codes, all from one constant table.
 * Display and code lookups index that table by the enum's value, so its rows must stay in enum
 * order, one for each key. Text lookup walks the accepted names row by row, while the way back
 * from a code goes through a reverse index built from the same table on first use. That cached
 * object also holds the ordered key list handed out as a span. Nothing changes after the build, so
 * calls may come in any order.
 */
#include "olvo_keys/types/key.hpp"

#include <array>
#include <vector>

#include "utils/unicode.hpp"

namespace olvo_keys {

namespace {

// Minus one marks a key without a code, because zero is a real code here: it belongs to Key::A.
inline constexpr int NO_CODE = -1;
// Sizes the reverse index and bounds its lookup. It must be at least the largest code in the
// table, now Dictation's 0xB0, which is 176; a row with a larger code would make the index
// constructor write past its array.
inline constexpr std::int64_t HIGHEST_CODE = 176;

struct KeyInfo {
  Key key;
  std::string_view display;
  // Four names is the limit per key, and ContextMenu and the mouse buttons already use all four.
  // Names must be written in lower case, since they are compared with lower-cased input.
  std::array<std::string_view, 4> names;  // unused slots empty
  int code;
};

// The one table of keys: display name, every accepted text name, virtual key code.
// Row order is the enum's order.
const std::array<KeyInfo, KEY_COUNT> KEYS = {{
    {Key::A, "A", {"a"}, 0x00},
    {Key::B, "B", {"b"}, 0x0B},
    {Key::C, "C", {"c"}, 0x08},
    {Key::D, "D", {"d"}, 0x02},
    {Key::E, "E", {"e"}, 0x0E},
    {Key::F, "F", {"f"}, 0x03},
    {Key::G, "G", {"g"}, 0x05},
    {Key::H, "H", {"h"}, 0x04},
    {Key::I, "I", {"i"}, 0x22},
    {Key::J, "J", {"j"}, 0x26},
    {Key::K, "K", {"k"}, 0x28},
    {Key::L, "L", {"l"}, 0x25},
    {Key::M, "M", {"m"}, 0x2E},
    {Key::N, "N", {"n"}, 0x2D},
    {Key::O, "O", {"o"}, 0x1F},
    {Key::P, "P", {"p"}, 0x23},
    {Key::Q, "Q", {"q"}, 0x0C},
    {Key::R, "R", {"r"}, 0x0F},
    {Key::S, "S", {"s"}, 0x01},
    {Key::T, "T", {"t"}, 0x11},
    {Key::U, "U", {"u"}, 0x20},
    {Key::V, "V", {"v"}, 0x09},
    {Key::W, "W", {"w"}, 0x0D},
    {Key::X, "X", {"x"}, 0x07},
    {Key::Y, "Y", {"y"}, 0x10},
    {Key::Z, "Z", {"z"}, 0x06},
    {Key::Num0, "0", {"0", "num0"}, 0x1D},
    {Key::Num1, "1", {"1", "num1"}, 0x12},
    {Key::Num2, "2", {"2", "num2"}, 0x13},
    {Key::Num3, "3", {"3", "num3"}, 0x14},
    {Key::Num4, "4", {"4", "num4"}, 0x15},
    {Key::Num5, "5", {"5", "num5"}, 0x17},
    {Key::Num6, "6", {"6", "num6"}, 0x16},
    {Key::Num7, "7", {"7", "num7"}, 0x1A},
    {Key::Num8, "8", {"8", "num8"}, 0x1C},
    {Key::Num9, "9", {"9", "num9"}, 0x19},
    {Key::PlayPause, "PlayPause", {"playpause"}, NO_CODE},
    {Key::Stop, "Stop", {"stop"}, NO_CODE},
    {Key::PrevTrack, "PrevTrack", {"prevtrack"}, NO_CODE},
    {Key::NextTrack, "NextTrack", {"nexttrack"}, NO_CODE},
    {Key::F1, "F1", {"f1"}, 0x7A},
    {Key::F2, "F2", {"f2"}, 0x78},
    {Key::F3, "F3", {"f3"}, 0x63},
    {Key::F4, "F4", {"f4"}, 0x76},
    {Key::F5, "F5", {"f5"}, 0x60},
    {Key::F6, "F6", {"f6"}, 0x61},
    {Key::F7, "F7", {"f7"}, 0x62},
    {Key::F8, "F8", {"f8"}, 0x64},
    {Key::F9, "F9", {"f9"}, 0x65},
    {Key::F10, "F10", {"f10"}, 0x6D},
    {Key::F11, "F11", {"f11"}, 0x67},
    {Key::F12, "F12", {"f12"}, 0x6F},
    {Key::F13, "F13", {"f13"}, 0x69},
    {Key::F14, "F14", {"f14"}, 0x6B},
    {Key::F15, "F15", {"f15"}, 0x71},
    {Key::F16, "F16", {"f16"}, 0x6A},
    {Key::F17, "F17", {"f17"}, 0x40},
    {Key::F18, "F18", {"f18"}, 0x4F},
    {Key::F19, "F19", {"f19"}, 0x50},
    {Key::F20, "F20", {"f20"}, 0x5A},
    {Key::F21, "F21", {"f21"}, NO_CODE},
    {Key::F22, "F22", {"f22"}, NO_CODE},
    {Key::F23, "F23", {"f23"}, NO_CODE},
    {Key::F24, "F24", {"f24"}, NO_CODE},
    {Key::Space, "Space", {"space"}, 0x31},
    {Key::Return, "Return", {"return", "enter"}, 0x24},
    {Key::Tab, "Tab", {"tab"}, 0x30},
    {Key::Escape, "Escape", {"escape", "esc"}, 0x35},
    {Key::Delete, "Delete", {"delete", "backspace"}, 0x33},
    {Key::ForwardDelete, "ForwardDelete", {"forwarddelete", "del"}, 0x75},
    {Key::Insert, "Insert", {"insert", "ins"}, 0x72},
    {Key::Pause, "Pause", {"pause", "break"}, NO_CODE},
    {Key::Home, "Home", {"home"}, 0x73},
    {Key::End, "End", {"end"}, 0x77},
    {Key::PageUp, "PageUp", {"pageup"}, 0x74},
    {Key::PageDown, "PageDown", {"pagedown"}, 0x79},
    {Key::Left, "Left", {"left", "leftarrow"}, 0x7B},
    {Key::Right, "Right", {"right", "rightarrow"}, 0x7C},
    {Key::Up, "Up", {"up", "uparrow"}, 0x7E},
    {Key::Down, "Down", {"down", "downarrow"}, 0x7D},
    {Key::Minus, "-", {"-", "minus"}, 0x1B},
    {Key::Equal, "=", {"=", "equal", "equals"}, 0x18},
    {Key::LeftBracket, "[", {"[", "leftbracket"}, 0x21},
    {Key::RightBracket, "]", {"]", "rightbracket"}, 0x1E},
    {Key::Backslash, "\\", {"\\", "backslash"}, 0x2A},
    {Key::Semicolon, ";", {";", "semicolon"}, 0x29},
    {Key::Quote, "'", {"'", "quote"}, 0x27},
    {Key::Comma, ",", {",", "comma"}, 0x2B},
    {Key::Period, ".", {".", "period"}, 0x2F},
    {Key::Slash, "/", {"/", "slash"}, 0x2C},
    {Key::Grave, "`", {"`", "grave", "backtick"}, 0x32},
    {Key::Section, "§", {"§", "section"}, 0x0A},
    {Key::Yen, "¥", {"¥", "yen", "jisyen"}, 0x5D},
    {Key::JisUnderscore, "JisUnderscore", {"jisunderscore"}, 0x5E},
    {Key::Eisu, "Eisu", {"eisu", "英数", "jiseisu"}, 0x66},
    {Key::Kana, "Kana", {"kana", "かな", "jiskana"}, 0x68},
    {Key::Keypad0, "Keypad0", {"keypad0"}, 0x52},
    {Key::Keypad1, "Keypad1", {"keypad1"}, 0x53},
    {Key::Keypad2, "Keypad2", {"keypad2"}, 0x54},
    {Key::Keypad3, "Keypad3", {"keypad3"}, 0x55},
    {Key::Keypad4, "Keypad4", {"keypad4"}, 0x56},
    {Key::Keypad5, "Keypad5", {"keypad5"}, 0x57},
    {Key::Keypad6, "Keypad6", {"keypad6"}, 0x58},
    {Key::Keypad7, "Keypad7", {"keypad7"}, 0x59},
    {Key::Keypad8, "Keypad8", {"keypad8"}, 0x5B},
    {Key::Keypad9, "Keypad9", {"keypad9"}, 0x5C},
    {Key::KeypadDecimal, "KeypadDecimal", {"keypaddecimal", "keypad."}, 0x41},
    {Key::KeypadMultiply, "KeypadMultiply", {"keypadmultiply", "keypad*"}, 0x43},
    {Key::KeypadPlus, "KeypadPlus", {"keypadplus"}, 0x45},
    {Key::KeypadClear, "KeypadClear", {"keypadclear"}, 0x47},
    {Key::KeypadDivide, "KeypadDivide", {"keypaddivide", "keypad/"}, 0x4B},
    {Key::KeypadEnter, "KeypadEnter", {"keypadenter"}, 0x4C},
    {Key::KeypadMinus, "KeypadMinus", {"keypadminus", "keypad-"}, 0x4E},
    {Key::KeypadEquals, "KeypadEquals", {"keypadequals", "keypad="}, 0x51},
    {Key::KeypadComma, "KeypadComma", {"keypadcomma", "keypad,"}, 0x5F},
    {Key::CapsLock, "CapsLock", {"capslock", "caps"}, 0x39},
    {Key::ScrollLock, "ScrollLock", {"scrolllock", "scroll"}, NO_CODE},
    {Key::NumLock, "NumLock", {"numlock"}, NO_CODE},
    {Key::PrintScreen, "PrintScreen", {"printscreen", "prtsc", "sysrq"}, NO_CODE},
    {Key::ContextMenu, "ContextMenu", {"contextmenu", "menu", "apps", "application"}, 0x6E},
    {Key::Dictation, "Dictation", {"dictation", "globe", "voice"}, 0xB0},
    {Key::MouseLeft, "MouseLeft", {"mouseleft", "lmb", "mouse1", "leftclick"}, NO_CODE},
    {Key::MouseRight, "MouseRight", {"mouseright", "rmb", "mouse2", "rightclick"}, NO_CODE},
    {Key::MouseMiddle, "MouseMiddle", {"mousemiddle", "mmb", "mouse3", "middleclick"}, NO_CODE},
    {Key::MouseX1, "MouseX1", {"mousex1", "mouse4", "xbutton1", "back"}, NO_CODE},
    {Key::MouseX2, "MouseX2", {"mousex2", "mouse5", "xbutton2", "forward"}, NO_CODE},
}};

// Reverse index from code to key, plus the bare list of keys. by_code has 177 slots, for codes 0
// to 176, and a slot that no row claims stays empty, as 0x34 does.
struct CodeMap {
  std::array<std::optional<Key>, HIGHEST_CODE + 1> by_code{};
  std::array<Key, KEY_COUNT> order{};
  CodeMap() {
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
      order[i] = KEYS[i].key;
      // Without the NO_CODE test the cast would turn minus one into a huge index. Codes are unique
      // in the table; if two rows shared one, the later row would win here.
      if (KEYS[i].code != NO_CODE) by_code[static_cast<std::size_t>(KEYS[i].code)] = KEYS[i].key;
    }
  }
};

const CodeMap& code_map() {
  // Built on the first call; the language makes concurrent first calls wait for that one build.
  static const CodeMap map;
  return map;
}

}  // namespace

// The span points into the cached static object, so it stays valid after the call.
std::span<const Key> all_keys() {
  return code_map().order;
}

// Scans in table order, so a name listed in two rows would resolve to the earlier one. " Enter "
// is reduced to "enter" and matches the second name of the Return row.
std::expected<Key, Error> key_from_str(std::string_view text) {
  std::string_view trimmed = utils::trim(text);
  std::string lowered = utils::to_lower(trimmed);
  for (const auto& info : KEYS) {
    for (auto name : info.names) {
      // Skipping empty slots matters for blank input: its lowered form is empty and would equal
      // the unused second slot of the first row, giving Key::A instead of an error.
      if (!name.empty() && name == lowered) return info.key;
    }
  }
  return std::unexpected(Error::unknown_key(std::string(trimmed)));
}

// The enum value is the row index and is not bounds-checked: a Key cast from a number of 126 or
// more would read past the table.
std::string_view key_display(Key key) {
  return KEYS[static_cast<std::size_t>(key)].display;
}

// Key::A yields a present zero, so callers must test whether the optional holds a value, not
// whether the code is nonzero.
std::optional<std::uint16_t> key_to_keycode(Key key) {
  int code = KEYS[static_cast<std::size_t>(key)].code;
  if (code == NO_CODE) return std::nullopt;
  return static_cast<std::uint16_t>(code);
}

std::optional<Key> keycode_to_key(std::int64_t code) {
  // The range is tested on the signed value before the cast, so a negative code cannot wrap into
  // an index. 176 gives Dictation, 177 gives none, and a gap inside the range gives its empty
  // slot.
  if (code < 0 || code > HIGHEST_CODE) return std::nullopt;
  return code_map().by_code[static_cast<std::size_t>(code)];
}

}  // namespace olvo_keys
