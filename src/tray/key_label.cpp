/*
 * Turns a stored shortcut into the short text shown in the tray. A lone modifier is named with its
 * side, in Thai or English; anything else becomes a row of glyphs followed by the key name. The
 * two forms meet in key_label, which falls back to the row when the lone modifier has no name of
 * its own.
 */
#include "tray/key_label.hpp"

#include <array>
#include <bit>
#include <vector>

#include "olvo_keys/types/hotkey.hpp"
#include "utils/unicode.hpp"

namespace tray {

namespace {

using olvo_keys::Modifiers;
namespace mods = olvo_keys::mods;

struct SidedGlyph {
  Modifiers flag;
  std::string_view glyph;
  bool right;
};

constexpr std::array<SidedGlyph, 8> SIDED = {{
    {mods::CMD_LEFT, "⌘", false},
    {mods::SHIFT_LEFT, "⇧", false},
    {mods::CTRL_LEFT, "⌃", false},
    {mods::OPT_LEFT, "⌥", false},
    {mods::CMD_RIGHT, "⌘", true},
    {mods::SHIFT_RIGHT, "⇧", true},
    {mods::CTRL_RIGHT, "⌃", true},
    {mods::OPT_RIGHT, "⌥", true},
}};

// Expects exactly one flag. An empty result means the flag is neither FN nor in SIDED, and
// key_label then builds the glyph row. OPT_RIGHT gives "Right ⌥", or "⌥ ขวา" for Thai, where the
// side follows the glyph.
std::string single_modifier(Modifiers flag, std::string_view language) {
  if (flag == mods::FN) return "fn 🌐";
  const bool thai = language.starts_with("th");
  for (const auto& sided : SIDED) {
    if (sided.flag != flag) continue;
    const std::string glyph(sided.glyph);
    if (thai) return glyph + (sided.right ? " ขวา" : " ซ้าย");
    return (sided.right ? "Right " : "Left ") + glyph;
  }
  return {};
}

// The range test relies on F13 to F24 having consecutive values in Key.
bool hides_fn(olvo_keys::Key key) {
  const auto n = static_cast<int>(key);
  return (n >= static_cast<int>(olvo_keys::Key::F13) && n <= static_cast<int>(olvo_keys::Key::F24)) ||
         key == olvo_keys::Key::Dictation;
}

// "SPACE" → "Space", "MouseMiddle" → "Mousemiddle".
std::string key_name(olvo_keys::Key key) {
  std::string lower = utils::to_lower(olvo_keys::key_display(key));
  // Raises a first letter in a..z only, so names that start with a digit, a sign or a non-ASCII
  // character stay as they are.
  if (!lower.empty() && lower[0] >= 'a' && lower[0] <= 'z') lower[0] = static_cast<char>(lower[0] - 'a' + 'A');
  return lower;
}

}  // namespace

std::string key_label(std::string_view binding, std::string_view language) {
  auto parsed = olvo_keys::Hotkey::from_str(binding);
  if (!parsed) return std::string(binding);
  const Modifiers m = parsed->modifiers;
  if (!parsed->key && std::popcount(m) == 1) {
    auto single = single_modifier(m, language);
    if (!single.empty()) return single;
  }
  std::vector<std::string> parts;
  if (m & mods::CTRL) parts.emplace_back("⌃");
  if (m & mods::OPT) parts.emplace_back("⌥");
  if (m & mods::SHIFT) parts.emplace_back("⇧");
  if (m & mods::CMD) parts.emplace_back("⌘");
  // With no key, fn is part of what the user presses and is shown; with a key from hides_fn it is
  // dropped.
  if ((m & mods::FN) && (!parsed->key || !hides_fn(*parsed->key))) parts.emplace_back("fn");
  if (parsed->key) {
    auto name = key_name(*parsed->key);
    if (!name.empty()) parts.push_back(std::move(name));
  }
  std::string label;
  for (const auto& part : parts) {
    if (!label.empty()) label += ' ';
    label += part;
  }
  return label;
}

}  // namespace tray
