#pragma once
// The one table between X keysyms and the Mac layout's virtual key codes that the event
// tap speaks. Super is command, Alt option, and both Alt_R and ISO_Level3_Shift are the
// right option key; fn has no keysym and is never seen.
#include <cstdint>
#include <optional>
#include <span>

namespace platform::linux_impl {

struct XKeyName {
  unsigned long keysym;
  std::uint16_t key_code;
};

std::span<const XKeyName> x_key_table();
std::optional<std::uint16_t> key_code_of_keysym(unsigned long keysym);

}  // namespace platform::linux_impl
