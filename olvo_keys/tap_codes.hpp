#pragma once
// How the library's modifier flags meet the event tap's key codes and flag bits.
#include <cstdint>
#include <optional>
#include <span>

#include "olvo_keys/types/modifiers.hpp"

namespace olvo_keys {

struct TapKind {
  Modifiers left;
  Modifiers right;
  std::uint64_t flag;  // the tap's device-independent bit of the kind
  std::uint16_t left_code;
  std::uint16_t right_code;
};

// Control, option, shift, command.
std::span<const TapKind> tap_kinds();
// The flag of a modifier key (fn included); none for every other key code.
std::optional<Modifiers> modifier_of_key_code(std::uint16_t code);
// The tap's bits for the kinds present in `m` (either side), SECONDARY_FN for fn.
std::uint64_t tap_flags_of(Modifiers m);

}  // namespace olvo_keys
