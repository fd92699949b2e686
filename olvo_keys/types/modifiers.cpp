/*
 * Renders sets of sided modifier bits as text and decides whether the held modifiers satisfy a
 * registered set. Display and matching walk one table of four left/right pairs and treat fn
 * separately, since it has no sides; the diagnostic form walks its own list of named flags. No
 * state is kept between calls.
 */
#include "olvo_keys/types/modifiers.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace olvo_keys {

namespace {

constexpr std::array<ModifierKind, 4> KINDS = {{
    {mods::CTRL_LEFT, mods::CTRL_RIGHT, "Ctrl", "ctrl"},
    {mods::OPT_LEFT, mods::OPT_RIGHT, "Opt", "option"},
    {mods::SHIFT_LEFT, mods::SHIFT_RIGHT, "Shift", "shift"},
    {mods::CMD_LEFT, mods::CMD_RIGHT, "Cmd", "command"},
}};

struct NamedFlag {
  std::string_view name;
  Modifiers bits;
};

// Single flags stand before the unions, so 0x21 prints as CMD_LEFT | CMD_RIGHT and the CMD row is
// then skipped as already printed.
constexpr std::array<NamedFlag, 13> NAMED_FLAGS = {{
    {"CMD_LEFT", mods::CMD_LEFT},
    {"SHIFT_LEFT", mods::SHIFT_LEFT},
    {"CTRL_LEFT", mods::CTRL_LEFT},
    {"OPT_LEFT", mods::OPT_LEFT},
    {"FN", mods::FN},
    {"CMD_RIGHT", mods::CMD_RIGHT},
    {"SHIFT_RIGHT", mods::SHIFT_RIGHT},
    {"CTRL_RIGHT", mods::CTRL_RIGHT},
    {"OPT_RIGHT", mods::OPT_RIGHT},
    {"CMD", mods::CMD},
    {"SHIFT", mods::SHIFT},
    {"CTRL", mods::CTRL},
    {"OPT", mods::OPT},
}};

void append_part(std::string& out, std::string_view part) {
  if (!out.empty()) out += '+';
  out += part;
}

}  // namespace

std::span<const ModifierKind> modifier_kinds() {
  return KINDS;
}

// Parts follow the table's order with fn last: 0x110 gives "OptRight+Fn". Bits outside the known
// flags are left out.
std::string modifiers_display(Modifiers m) {
  std::string out;
  for (const auto& kind : KINDS) {
    bool left = m & kind.left;
    bool right = m & kind.right;
    if (left && right) {
      append_part(out, kind.display);
    } else if (left) {
      append_part(out, std::string(kind.display) + "Left");
    } else if (right) {
      append_part(out, std::string(kind.display) + "Right");
    }
  }
  if (m & mods::FN) append_part(out, "Fn");
  return out;
}

std::string modifiers_flag_names(Modifiers m) {
  std::string out;
  Modifiers printed = 0;
  for (const auto& flag : NAMED_FLAGS) {
    if ((m & flag.bits) != flag.bits || (printed & flag.bits) == flag.bits) continue;
    if (!out.empty()) out += " | ";
    out += flag.name;
    printed |= flag.bits;
  }
  // Bits that no name covered are shown in hex, so an unknown flag still appears in the text.
  Modifiers rest = m & ~printed;
  if (rest != 0) {
    if (!out.empty()) out += " | ";
    out += fmt::format("{:#x}", rest);
  }
  return out;
}

// Registered 0x21 accepts 0x1, 0x20 or both; registered 0x1 accepts 0x1 and 0x21 but not 0x20. The
// first kind that fails ends the test.
bool modifiers_match(Modifiers registered, Modifiers current) {
  for (const auto& kind : KINDS) {
    bool want_left = registered & kind.left;
    bool want_right = registered & kind.right;
    bool has_left = current & kind.left;
    bool has_right = current & kind.right;
    if (!want_left && !want_right) {
      if (has_left || has_right) return false;
    } else if (want_left && want_right) {
      if (!has_left && !has_right) return false;
    } else if (want_left ? !has_left : !has_right) {
      return false;
    }
  }
  return (registered & mods::FN) == (current & mods::FN);
}

}  // namespace olvo_keys
