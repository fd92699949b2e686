#pragma once
// A global shortcut as a value: sided modifier flags and at most one key. Bindings are
// stored as shortcut text ("ctrl+option_right", "command_left+fn+space"): parse with
// `Hotkey::from_str`, store `to_olvo_string()`.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "olvo_keys/error.hpp"
#include "olvo_keys/types/key.hpp"
#include "olvo_keys/types/modifiers.hpp"

namespace olvo_keys {

struct Hotkey {
  Modifiers modifiers = mods::NONE;
  std::optional<Key> key;

  // Pieces joined by "+", in any order, case and surrounding spaces ignored; modifier
  // names add their flags, at most one other piece names the key. Empty pieces are
  // skipped. Errors: EmptyHotkey, InvalidHotkeyFormat (a second key), UnknownKey.
  [[nodiscard]] static std::expected<Hotkey, Error> from_str(std::string_view text);

  // The canonical stored text: modifiers in the order ctrl, option, shift, command
  // (suffix "_left"/"_right" for one side), then fn, then the key's lower-cased display
  // name, joined by "+". Parses back to an equal value.
  std::string to_olvo_string() const;
  // For people and logs: "CmdRight+Space", "OptRight", "F5"; "(none)" when empty.
  std::string display() const;

  bool operator==(const Hotkey&) const = default;
};

struct HotkeyHash {
  std::size_t operator()(const Hotkey& h) const noexcept {
    std::size_t key = h.key ? static_cast<std::size_t>(*h.key) + 1 : 0;
    return (static_cast<std::size_t>(h.modifiers) << 8) ^ key;
  }
};

}  // namespace olvo_keys
