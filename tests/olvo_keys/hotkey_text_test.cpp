// Shortcut text as users and the settings store write it: parsing, the canonical stored
// form, the display text and the exact error messages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/types/hotkey.hpp"

namespace {

using namespace olvo_keys;

// One spelling and the value it must parse to. The key is nullopt for a shortcut made of modifiers
// alone.
struct TextCase {
  std::string input;
  Modifiers modifiers;
  std::optional<Key> key;
  std::string canonical;
  std::string display;
};

// Parsing ignores case, outer white space (including U+3000 and U+00A0) and empty parts between
// plus signs. Output has one fixed order whatever the input order was: ctrl, option, shift,
// command, fn, then the key. So "super+rshift+ralt+rctrl+x" is stored as
// "ctrl_right+option_right+shift_right+command+x".
TEST(HotkeyText, ParsesToValueCanonicalTextAndDisplay) {
  // Some names are easy to mix up: "backspace" is Key::Delete while "del" is Key::ForwardDelete,
  // "back" is a mouse button, and "globe" is the dictation key, not the fn modifier. A modifier
  // named without a side absorbs a sided one, so "cmd+cmd_right" is just CMD.
  const std::vector<TextCase> cases = {
      {"CMD + Shift + K", mods::CMD | mods::SHIFT, Key::K, "shift+command+k", "Shift+Cmd+K"},
      {"option_right", mods::OPT_RIGHT, std::nullopt, "option_right", "OptRight"},
      {"alt_right", mods::OPT_RIGHT, std::nullopt, "option_right", "OptRight"},
      {"altgr", mods::OPT_RIGHT, std::nullopt, "option_right", "OptRight"},
      {"cmd+cmd_right", mods::CMD, std::nullopt, "command", "Cmd"},
      {"cmd++k", mods::CMD, Key::K, "command+k", "Cmd+K"},
      {"k+cmd", mods::CMD, Key::K, "command+k", "Cmd+K"},
      {"lctrl+lcmd+v", mods::CTRL_LEFT | mods::CMD_LEFT, Key::V, "ctrl_left+command_left+v", "CtrlLeft+CmdLeft+V"},
      {"alt+k", mods::OPT, Key::K, "option+k", "Opt+K"},
      {"fn", mods::FN, std::nullopt, "fn", "Fn"},
      {"function", mods::FN, std::nullopt, "fn", "Fn"},
      {"fn+cmd_left+space", mods::FN | mods::CMD_LEFT, Key::Space, "command_left+fn+space", "CmdLeft+Fn+Space"},
      {"win_right+space", mods::CMD_RIGHT, Key::Space, "command_right+space", "CmdRight+Space"},
      {"super+rshift+ralt+rctrl+x", mods::CMD | mods::SHIFT_RIGHT | mods::OPT_RIGHT | mods::CTRL_RIGHT, Key::X,
       "ctrl_right+option_right+shift_right+command+x", "CtrlRight+OptRight+ShiftRight+Cmd+X"},
      {"F5", mods::NONE, Key::F5, "f5", "F5"},
      {"  del ", mods::NONE, Key::ForwardDelete, "forwarddelete", "ForwardDelete"},
      {"backspace", mods::NONE, Key::Delete, "delete", "Delete"},
      {"enter", mods::NONE, Key::Return, "return", "Return"},
      {"globe", mods::NONE, Key::Dictation, "dictation", "Dictation"},
      {"voice", mods::NONE, Key::Dictation, "dictation", "Dictation"},
      {"mouse4", mods::NONE, Key::MouseX1, "mousex1", "MouseX1"},
      {"back", mods::NONE, Key::MouseX1, "mousex1", "MouseX1"},
      {"forward", mods::NONE, Key::MouseX2, "mousex2", "MouseX2"},
      {"ctrl+keypad*", mods::CTRL, Key::KeypadMultiply, "ctrl+keypadmultiply", "Ctrl+KeypadMultiply"},
      {"shift+§", mods::SHIFT, Key::Section, "shift+§", "Shift+§"},
      {"英数", mods::NONE, Key::Eisu, "eisu", "Eisu"},
      {"かな", mods::NONE, Key::Kana, "kana", "Kana"},
      {"num7", mods::NONE, Key::Num7, "7", "7"},
      {"opt+\\", mods::OPT, Key::Backslash, "option+\\", "Opt+\\"},
      {"\u3000ctrl+`\u00a0", mods::CTRL, Key::Grave, "ctrl+`", "Ctrl+`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto parsed = Hotkey::from_str(c.input);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key, c.key);
    EXPECT_EQ(parsed->to_olvo_string(), c.canonical);
    EXPECT_EQ(parsed->display(), c.display);
    // The stored text must parse back to an equal value, or a shortcut would change between being
    // saved and being loaded.
    auto again = Hotkey::from_str(parsed->to_olvo_string());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *parsed);
  }
}

// Both the kind and the full message are compared, so a change of wording fails here too.
struct ErrorCase {
  std::string input;
  Error::Kind kind;
  std::string message;
};

// Text with nothing left between its plus signs counts as empty. After a first key, a further part
// that is not a modifier is reported as a second key even if its name is unknown, as in "a+ Xyz ".
// Messages quote the part trimmed but in the user's own case.
TEST(HotkeyText, RefusesBadTextWithExactMessages) {
  const std::string empty = "Hotkey cannot be empty (must have at least a key or modifiers)";
  // The plus sign is purely a separator, so "keypad+" is split and leaves the unknown name
  // "keypad". The short side prefixes work for some modifier names only: "lcmd" parses, but
  // "lmeta", "rsuper" and "LWin" do not.
  const std::vector<ErrorCase> cases = {
      {"", Error::Kind::EmptyHotkey, empty},
      {"   ", Error::Kind::EmptyHotkey, empty},
      {"+", Error::Kind::EmptyHotkey, empty},
      {" + +  + ", Error::Kind::EmptyHotkey, empty},
      {"ctrl+a+b", Error::Kind::InvalidHotkeyFormat,
       "Invalid hotkey format: Multiple keys specified: already have a key, found 'b'"},
      {"a+ Xyz ", Error::Kind::InvalidHotkeyFormat,
       "Invalid hotkey format: Multiple keys specified: already have a key, found 'Xyz'"},
      {"ctrl+Xyz", Error::Kind::UnknownKey, "Unknown key: Xyz"},
      {"keypad+", Error::Kind::UnknownKey, "Unknown key: keypad"},
      {"lmeta+k", Error::Kind::UnknownKey, "Unknown key: lmeta"},
      {"rsuper", Error::Kind::UnknownKey, "Unknown key: rsuper"},
      {"LWin+k", Error::Kind::UnknownKey, "Unknown key: LWin"},
      {"lfn", Error::Kind::UnknownKey, "Unknown key: lfn"},
      {"mod+k", Error::Kind::UnknownKey, "Unknown key: mod"},
      {"f25", Error::Kind::UnknownKey, "Unknown key: f25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto parsed = Hotkey::from_str(c.input);
    // Must stop the test on failure, because error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind(), c.kind);
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

// Guards against two keys sharing a name: one of them would then parse back as the other. It runs
// over every listed key, so a newly added one is covered once all_keys() and KEY_COUNT include it.
TEST(HotkeyText, EveryKeyRoundTripsThroughItsLowerCasedDisplayName) {
  ASSERT_EQ(all_keys().size(), KEY_COUNT);
  for (Key key : all_keys()) {
    Hotkey hotkey{mods::NONE, key};
    SCOPED_TRACE(hotkey.display());
    auto parsed = Hotkey::from_str(hotkey.to_olvo_string());
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->key, key);
    // The display name is looked up with its capitals, which shows that key_from_str folds case by
    // itself.
    auto upper = key_from_str(std::string(key_display(key)));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(*upper, key);
  }
}

// An empty value shows "(none)" but is stored as "", which from_str refuses, so the round trip
// does not hold for it.
TEST(HotkeyText, DisplaysEmptyValueAndFlagNames) {
  EXPECT_EQ(Hotkey{}.display(), "(none)");
  EXPECT_EQ(Hotkey{}.to_olvo_string(), "");
  // Names follow the bits from lowest to highest, and bits without a name are gathered into one
  // hex number at the end. For 0x231 that is 0x01 CMD_LEFT, 0x10 FN, 0x20 CMD_RIGHT and the rest
  // as 0x200.
  const std::vector<std::pair<Modifiers, std::string>> names = {
      {0x21, "CMD_LEFT | CMD_RIGHT"},
      {0x231, "CMD_LEFT | FN | CMD_RIGHT | 0x200"},
      {0x400, "0x400"},
      {0x0, ""},
      {0x1ff, "CMD_LEFT | SHIFT_LEFT | CTRL_LEFT | OPT_LEFT | FN | CMD_RIGHT | SHIFT_RIGHT | CTRL_RIGHT | OPT_RIGHT"},
  };
  for (const auto& [value, text] : names) EXPECT_EQ(modifiers_flag_names(value), text) << value;
}

// The scan begins below zero and runs past the highest mapped code to show that codes outside the
// table give nullopt instead of a wrong key.
TEST(HotkeyText, KeyCodesMapBothWaysAndStopAtTheHighestCode) {
  std::size_t mapped = 0;
  for (std::int64_t code = -1; code <= 300; ++code) {
    auto key = keycode_to_key(code);
    if (!key) continue;
    ++mapped;
    // Mapping back to the same code also proves that no two codes lead to one key.
    EXPECT_EQ(key_to_keycode(*key), code);
  }
  // A fixed count catches an entry that was dropped or added by accident, which the loop above
  // would skip silently.
  EXPECT_EQ(mapped, 109u);
  // Caps Lock is treated as a key, unlike the modifier codes checked below.
  EXPECT_EQ(keycode_to_key(0x39), Key::CapsLock);
  EXPECT_EQ(keycode_to_key(0xB0), Key::Dictation);
  EXPECT_EQ(keycode_to_key(0x72), Key::Insert);
  for (std::int64_t modifier_code : {0x36, 0x37, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x48}) {
    EXPECT_EQ(keycode_to_key(modifier_code), std::nullopt) << modifier_code;
  }
  // A key can exist without a key code, so callers of key_to_keycode have to handle nullopt.
  EXPECT_EQ(key_to_keycode(Key::MouseLeft), std::nullopt);
  EXPECT_EQ(key_to_keycode(Key::F21), std::nullopt);
}

// The event tap error puts its own prefix before the detail it is given, so a detail should not be
// written as a complete message.
TEST(HotkeyText, ErrorMessagesOfTheManagerAndListener) {
  EXPECT_EQ(Error::hotkey_not_found(HotkeyId{7}).message(), "Hotkey with id HotkeyId(7) not found");
  EXPECT_EQ(Error::event_tap_failed("Failed to create run loop source").message(),
            "Failed to create event tap: Failed to create run loop source");
  EXPECT_EQ(Error::event_loop_not_running().message(), "Event loop not running");
  EXPECT_EQ(Error::timeout().message(), "Operation timed out");
  EXPECT_EQ(Error::accessibility_not_granted().message(),
            "Accessibility permission not granted. Please enable it in System Settings > Privacy & Security > "
            "Accessibility");
}

}  // namespace
