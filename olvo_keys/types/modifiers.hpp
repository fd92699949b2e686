#pragma once
// Sided modifier flags. A kind with both of its flags set means that kind on either side;
// with one flag, that side only. The composite names are unions, not flags of their own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace olvo_keys {

using Modifiers = std::uint32_t;

namespace mods {
inline constexpr Modifiers NONE = 0;
inline constexpr Modifiers CMD_LEFT = 0x1;
inline constexpr Modifiers SHIFT_LEFT = 0x2;
inline constexpr Modifiers CTRL_LEFT = 0x4;
inline constexpr Modifiers OPT_LEFT = 0x8;
inline constexpr Modifiers FN = 0x10;
inline constexpr Modifiers CMD_RIGHT = 0x20;
inline constexpr Modifiers SHIFT_RIGHT = 0x40;
inline constexpr Modifiers CTRL_RIGHT = 0x80;
inline constexpr Modifiers OPT_RIGHT = 0x100;
inline constexpr Modifiers CMD = CMD_LEFT | CMD_RIGHT;
inline constexpr Modifiers SHIFT = SHIFT_LEFT | SHIFT_RIGHT;
inline constexpr Modifiers CTRL = CTRL_LEFT | CTRL_RIGHT;
inline constexpr Modifiers OPT = OPT_LEFT | OPT_RIGHT;
}  // namespace mods

struct ModifierKind {
  Modifiers left;
  Modifiers right;
  std::string_view display;    // "Ctrl"; sided forms add "Left"/"Right"
  std::string_view canonical;  // "ctrl"; sided forms add "_left"/"_right"
};

// The four sided kinds in the order texts name them: control, option, shift, command.
std::span<const ModifierKind> modifier_kinds();

// For people and logs: "Ctrl", "OptRight", "CmdLeft+Fn"; empty for no flags.
std::string modifiers_display(Modifiers m);
// Bit-flag notation for diagnostics: "CMD_LEFT | CMD_RIGHT", "FN | 0x200".
std::string modifiers_flag_names(Modifiers m);
// The side rule: an absent kind must be up, a sided kind needs that side down (the other
// may be down too), an unsided kind needs either side, and fn must agree exactly.
bool modifiers_match(Modifiers registered, Modifiers current);

}  // namespace olvo_keys
