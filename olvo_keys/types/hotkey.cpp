/*
 * Parses shortcut text into a Hotkey and writes it back, either as canonical text for storage or
 * as a label for people. Parsing cuts the text at each plus sign and tries every piece as a
 * modifier name first, then as a key name. Both writers put the modifiers before the key, whatever
 * order the text had them in.
 */
#include "olvo_keys/types/hotkey.hpp"

#include <array>
#include <vector>

#include "utils/unicode.hpp"

namespace olvo_keys {

namespace {

struct ModifierName {
  std::string_view name;
  Modifiers flags;
};

// Every accepted modifier name. Nothing else is a modifier: "lmeta", "rsuper", "lwin",
// "lfn" fall through to the key lookup and fail there.
constexpr std::array<ModifierName, 79> MODIFIER_NAMES = {{
    {"cmd", mods::CMD},
    {"command", mods::CMD},
    {"meta", mods::CMD},
    {"super", mods::CMD},
    {"win", mods::CMD},
    {"windows", mods::CMD},
    {"cmdleft", mods::CMD_LEFT},
    {"cmd_left", mods::CMD_LEFT},
    {"lcmd", mods::CMD_LEFT},
    {"commandleft", mods::CMD_LEFT},
    {"command_left", mods::CMD_LEFT},
    {"lcommand", mods::CMD_LEFT},
    {"metaleft", mods::CMD_LEFT},
    {"meta_left", mods::CMD_LEFT},
    {"superleft", mods::CMD_LEFT},
    {"super_left", mods::CMD_LEFT},
    {"winleft", mods::CMD_LEFT},
    {"win_left", mods::CMD_LEFT},
    {"windowsleft", mods::CMD_LEFT},
    {"windows_left", mods::CMD_LEFT},
    {"cmdright", mods::CMD_RIGHT},
    {"cmd_right", mods::CMD_RIGHT},
    {"rcmd", mods::CMD_RIGHT},
    {"commandright", mods::CMD_RIGHT},
    {"command_right", mods::CMD_RIGHT},
    {"rcommand", mods::CMD_RIGHT},
    {"metaright", mods::CMD_RIGHT},
    {"meta_right", mods::CMD_RIGHT},
    {"superright", mods::CMD_RIGHT},
    {"super_right", mods::CMD_RIGHT},
    {"winright", mods::CMD_RIGHT},
    {"win_right", mods::CMD_RIGHT},
    {"windowsright", mods::CMD_RIGHT},
    {"windows_right", mods::CMD_RIGHT},
    {"shift", mods::SHIFT},
    {"shiftleft", mods::SHIFT_LEFT},
    {"shift_left", mods::SHIFT_LEFT},
    {"lshift", mods::SHIFT_LEFT},
    {"shiftright", mods::SHIFT_RIGHT},
    {"shift_right", mods::SHIFT_RIGHT},
    {"rshift", mods::SHIFT_RIGHT},
    {"ctrl", mods::CTRL},
    {"control", mods::CTRL},
    {"ctrlleft", mods::CTRL_LEFT},
    {"ctrl_left", mods::CTRL_LEFT},
    {"lctrl", mods::CTRL_LEFT},
    {"controlleft", mods::CTRL_LEFT},
    {"control_left", mods::CTRL_LEFT},
    {"lcontrol", mods::CTRL_LEFT},
    {"ctrlright", mods::CTRL_RIGHT},
    {"ctrl_right", mods::CTRL_RIGHT},
    {"rctrl", mods::CTRL_RIGHT},
    {"controlright", mods::CTRL_RIGHT},
    {"control_right", mods::CTRL_RIGHT},
    {"rcontrol", mods::CTRL_RIGHT},
    {"opt", mods::OPT},
    {"option", mods::OPT},
    {"alt", mods::OPT},
    {"optleft", mods::OPT_LEFT},
    {"opt_left", mods::OPT_LEFT},
    {"lopt", mods::OPT_LEFT},
    {"optionleft", mods::OPT_LEFT},
    {"option_left", mods::OPT_LEFT},
    {"loption", mods::OPT_LEFT},
    {"altleft", mods::OPT_LEFT},
    {"alt_left", mods::OPT_LEFT},
    {"lalt", mods::OPT_LEFT},
    {"optright", mods::OPT_RIGHT},
    {"opt_right", mods::OPT_RIGHT},
    {"ropt", mods::OPT_RIGHT},
    {"optionright", mods::OPT_RIGHT},
    {"option_right", mods::OPT_RIGHT},
    {"roption", mods::OPT_RIGHT},
    {"altright", mods::OPT_RIGHT},
    {"alt_right", mods::OPT_RIGHT},
    {"ralt", mods::OPT_RIGHT},
    {"altgr", mods::OPT_RIGHT},
    {"fn", mods::FN},
    {"function", mods::FN},
}};

// An exact comparison with lower-case names, so the caller must lower the piece first. None is not
// an error here: it sends the piece on to the key lookup.
std::optional<Modifiers> modifier_flags(std::string_view lowered) {
  for (const auto& entry : MODIFIER_NAMES) {
    if (entry.name == lowered) return entry.flags;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Hotkey, Error> Hotkey::from_str(std::string_view text) {
  std::string_view trimmed = utils::trim(text);
  if (trimmed.empty()) return std::unexpected(Error::empty_hotkey());
  Hotkey hotkey;
  std::size_t start = 0;
  // The bound includes the size so that a trailing plus ends cleanly. "ctrl+" has size 5: the
  // first round takes "ctrl" and sets start to 5, the second takes an empty piece, which substr
  // allows at exactly the size, and start becomes 6.
  while (start <= trimmed.size()) {
    std::size_t plus = trimmed.find('+', start);
    std::size_t end = plus == std::string_view::npos ? trimmed.size() : plus;
    std::string_view piece = utils::trim(trimmed.substr(start, end - start));
    // Moved on before the checks below, because their continue statements would otherwise read the
    // same piece for ever.
    start = end + 1;
    if (piece.empty()) continue;
    if (auto flags = modifier_flags(utils::to_lower(piece))) {
      // Flags add up, so a repeated name changes nothing and "cmd_left+cmd_right" ends with both
      // sides set.
      hotkey.modifiers |= *flags;
      continue;
    }
    // Checked before the lookup, so a second key is refused even if it repeats the first, as in
    // "k+k", and an unknown second name is reported as a second key.
    if (hotkey.key) {
      return std::unexpected(
          Error::invalid_format("Multiple keys specified: already have a key, found '" + std::string(piece) + "'"));
    }
    auto key = key_from_str(piece);
    if (!key) return std::unexpected(key.error());
    hotkey.key = *key;
  }
  // Reached with nothing set when the text held only separators, such as "+" or "+ +", which the
  // check for empty text lets through.
  if (hotkey.modifiers == mods::NONE && !hotkey.key) return std::unexpected(Error::empty_hotkey());
  return hotkey;
}

// Follows the order of modifier_kinds(), so equal hotkeys give the same text. Left control, both
// options and Space give "ctrl_left+option+space": both sides together are written without a
// suffix. An empty hotkey gives an empty string, which from_str refuses.
std::string Hotkey::to_olvo_string() const {
  std::vector<std::string> parts;
  for (const auto& kind : modifier_kinds()) {
    bool left = modifiers & kind.left;
    bool right = modifiers & kind.right;
    if (left && right) {
      parts.emplace_back(kind.canonical);
    } else if (left) {
      parts.push_back(std::string(kind.canonical) + "_left");
    } else if (right) {
      parts.push_back(std::string(kind.canonical) + "_right");
    }
  }
  if (modifiers & mods::FN) parts.emplace_back("fn");
  if (key) parts.push_back(utils::to_lower(key_display(*key)));
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '+';
    out += part;
  }
  return out;
}

// Unlike the stored text, this keeps the key's display case and has a placeholder for an empty
// hotkey, so a message never shows a blank.
std::string Hotkey::display() const {
  std::string mods_text = modifiers_display(modifiers);
  if (!key) return mods_text.empty() ? "(none)" : mods_text;
  if (mods_text.empty()) return std::string(key_display(*key));
  return mods_text + "+" + std::string(key_display(*key));
}

}  // namespace olvo_keys
