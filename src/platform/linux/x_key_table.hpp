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
// The keysym the key synthesiser sends for a virtual key code: the table's first name,
// except that Command and Control both send Control (so the Mac chords become Linux's)
// and the left Option sends Alt_L; nullopt for a code the table lacks.
std::optional<unsigned long> synth_keysym_of_key_code(std::uint16_t key_code);

}  // namespace platform::linux_impl
