/*
 * Checks the label that tray::key_label builds from a key binding and a language code, then pins
 * the text of one tray error constant.
 */
#include <gtest/gtest.h>

#include "tray/error_codes.hpp"
#include "tray/key_label.hpp"

namespace {

TEST(KeyLabel, NamesTheDictationKeyInTheMenuLanguage) {
  struct Case {
    const char* binding;
    const char* language;
    const char* label;
  };
  // Modifiers come out as control, option, shift, command whatever their order in the binding. A
  // text that is no key comes back unchanged, and th-TH is treated as th.
  const Case cases[] = {
      {"option_right", "en", "Right ⌥"},
      {"option_right", "th", "⌥ ขวา"},
      {"command_left", "th-TH", "⌘ ซ้าย"},
      {"shift_left", "en", "Left ⇧"},
      {"ctrl_right", "EN", "Right ⌃"},
      {"fn", "th", "fn 🌐"},
      {"ctrl+shift+space", "en", "⌃ ⇧ Space"},
      {"command+option+shift+ctrl+a", "en", "⌃ ⌥ ⇧ ⌘ A"},
      {"fn+f5", "en", "fn F5"},
      {"fn+f13", "en", "F13"},
      {"fn+globe", "en", "Dictation"},
      {"ctrl+keypad0", "en", "⌃ Keypad0"},
      {"mmb", "en", "Mousemiddle"},
      {"option", "en", "⌥"},  // both sides: no side named
      {"not a key", "en", "not a key"},
      {"", "th", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tray::key_label(c.binding, c.language), c.label) << c.binding;
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(TrayErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(tray::FORMAT, "format");
}
