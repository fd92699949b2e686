#pragma once
// The X server's current keymap seen through the key table: which X key codes carry which
// virtual key code, and which modifier masks carry Alt, Super and Num_Lock (these differ
// between keymaps). Shared by the event tap and the global shortcuts.
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>

struct _XDisplay;

namespace platform::linux_impl {

inline constexpr int X_KEYCODE_LIMIT = 256;

struct XKeymap {
  std::array<std::optional<std::uint16_t>, X_KEYCODE_LIMIT> code_of_x{};
  std::multimap<std::uint16_t, int> x_of_code;
  unsigned alt_mask = 0;
  unsigned super_mask = 0;
  unsigned numlock_mask = 0;
  // X key codes that act as modifiers (Shift, Control, Alt, Super, AltGr, the locks, …):
  // pressing one is a change of the held flags, never a key-down.
  std::bitset<X_KEYCODE_LIMIT> modifier_x;

  static XKeymap read(_XDisplay* display);
  bool same_as(const XKeymap& other) const;
  // The X modifier mask of tap_flags bits (control, shift, option, command).
  unsigned x_mask(std::uint64_t held) const;
  // The tap_flags bits of an X modifier state; lock masks are ignored.
  std::uint64_t tap_flags_of(unsigned state) const;
  // The mask with every combination of Caps Lock and Num Lock, which a passive grab must
  // name one by one.
  std::array<unsigned, 4> lock_variants(unsigned mask) const;
};

}  // namespace platform::linux_impl
