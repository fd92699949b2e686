#pragma once
// Keystrokes on X11 through XTest, and the keyboard layout through XKB. Virtual key codes
// become keysyms by the key table (Command and Control both send Control, so the Mac paste
// chord becomes Linux's Control+V); in a terminal window the V of a Control chord is sent
// with Shift, since terminals paste with Control+Shift+V. Characters without a key in the
// current layout are typed through a spare key code mapped to them for the moment.
// Each object has an X connection of its own; without a display nothing is created.
#include <memory>
#include <mutex>

#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"

namespace platform::linux_impl {

class XTestKeySynthesizer final : public KeySynthesizer {
 public:
  // Fails ("unsupported") without an X display or the XTest extension.
  PResult<std::unique_ptr<KeyEvents>> create() override;
};

// What a synthesised key types: its keysym's key in the current keymap, read in the
// current XKB group at the base level (Command adds nothing on X).
class XkbKeyboardLayout final : public KeyboardLayout {
 public:
  XkbKeyboardLayout();
  ~XkbKeyboardLayout() override;
  XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
  XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

  PResult<std::u16string> translate(std::uint16_t key_code, bool command_held) const override;

  struct Reader;

 private:
  mutable std::mutex mutex_;
  mutable std::unique_ptr<Reader> reader_;  // opened on first use
};

}  // namespace platform::linux_impl
