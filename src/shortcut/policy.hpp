#pragma once
// What the settings page shows of a proposed key, and whether a key may be saved at all:
// its canonical text and a verdict ("ok", "warn" or "reject") with a reason code. Pure:
// reads nothing but its arguments.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "olvo_keys/types/key.hpp"
#include "settings/store.hpp"

namespace shortcut::policy {

using HotkeyCheck = settings::HotkeyCheck;

// The canonical text, or the parser's message. Every kind of a keyed or multi-kind key
// loses its side; a single modifier kind alone keeps it.
[[nodiscard]] std::expected<std::string, std::string> normalize(std::string_view text);

// Never fails; an unparseable text is rejected as "invalid" with `normalized` as received.
// Where the session never sees fn (`fn_seen` false), a key that needs it is rejected as
// "fn-unavailable": nobody could ever press it.
HotkeyCheck check(std::string_view text, std::string_view cancel_text, bool fn_seen = true);

// n for F1 … F24, none for every other key.
std::optional<int> fkey_number(olvo_keys::Key key);

// The JSON the check_hotkey command answers: {"normalized","verdict","code"}.
std::string check_json(const HotkeyCheck& check);

// The policy as the settings store's migration uses it.
class Policy final : public settings::HotkeyPolicy {
 public:
  settings::HotkeyCheck check(std::string_view proposed, std::string_view cancel_key) const override {
    return policy::check(proposed, cancel_key);
  }
};

}  // namespace shortcut::policy
