/*
 * Brings a proposed key text into canonical form and judges it by a chain of tests where the first
 * match decides. The text is normalized before it is compared, so that either side of a modifier
 * gives the same answer against the cancel key and the system list. Rejections are tested before
 * warnings, and only a modifier-only key can come out as "ok".
 */
#include "shortcut/policy.hpp"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "bridge/answer_codes.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "olvo_keys/types/modifiers.hpp"

namespace shortcut::policy {

namespace {

using olvo_keys::Hotkey;
using olvo_keys::Key;
namespace mods = olvo_keys::mods;
namespace rejects = bridge::codes::hotkey_error;
namespace warnings = bridge::codes::hotkey_warning_code;

// Compared as whole texts with the normalized key, so entries must be spelled as to_olvo_string
// writes them, and a combination with one more modifier does not match.
constexpr std::array<std::string_view, 10> SYSTEM_SHORTCUTS = {
    "command+q", "command+w", "command+c",   "command+v",   "command+x",
    "command+z", "command+a", "ctrl+space", "command+tab", "command+space"};

// Both sides of one kind count once: left and right shift give 1, left shift with right command
// gives 2.
int kinds_present(olvo_keys::Modifiers m) {
  int count = 0;
  for (const auto& kind : olvo_keys::modifier_kinds()) {
    if (m & (kind.left | kind.right)) ++count;
  }
  return count;
}

HotkeyCheck verdict(std::string normalized, std::string_view verdict, std::optional<std::string_view> code) {
  return HotkeyCheck{std::move(normalized), std::string(verdict),
                     code ? std::optional<std::string>(*code) : std::nullopt};
}

bool is_mouse(Key key) {
  return key == Key::MouseLeft || key == Key::MouseRight || key == Key::MouseMiddle || key == Key::MouseX1 ||
         key == Key::MouseX2;
}

HotkeyCheck judge_modifier_only(const std::string& text, olvo_keys::Modifiers m) {
  // Equality, not a bit test: right command alone passes, but with shift added normalize sets both
  // sides of both kinds, so it falls through to the shift warning.
  if (m == mods::FN || m == mods::CMD_RIGHT || m == mods::OPT_RIGHT) return verdict(text, "ok", std::nullopt);
  if (m & mods::SHIFT) return verdict(text, "warn", warnings::SHIFT);
  return verdict(text, "warn", warnings::BUSY_MODIFIER);
}

}  // namespace

std::expected<std::string, std::string> normalize(std::string_view text) {
  auto hotkey = Hotkey::from_str(text);
  if (!hotkey) return std::unexpected(hotkey.error().message());
  // A lone modifier keeps its side because judge_modifier_only tells right command from left by
  // it.
  if (hotkey->key || kinds_present(hotkey->modifiers) >= 2) {
    for (const auto& kind : olvo_keys::modifier_kinds()) {
      if (hotkey->modifiers & (kind.left | kind.right)) hotkey->modifiers |= kind.left | kind.right;
    }
  }
  return hotkey->to_olvo_string();
}

HotkeyCheck check(std::string_view text, std::string_view cancel_text, bool fn_seen) {
  auto normalized = normalize(text);
  std::optional<Hotkey> hotkey;
  if (normalized) {
    // Parsed again because the tests need the modifiers as normalize widened them.
    if (auto again = Hotkey::from_str(*normalized)) hotkey = *again;
  }
  if (!hotkey) return verdict(std::string(text), "reject", rejects::INVALID);
  const std::string& t = *normalized;
  const olvo_keys::Modifiers m = hotkey->modifiers;
  const std::optional<Key> k = hotkey->key;

  if (!fn_seen && (m & mods::FN)) return verdict(t, "reject", rejects::FN_UNAVAILABLE);
  if (k && is_mouse(*k)) return verdict(t, "reject", rejects::MOUSE);
  // A cancel text that does not parse skips this test; plain escape is still refused by the next
  // one.
  if (auto cancel = normalize(cancel_text); cancel && *cancel == t) return verdict(t, "reject", rejects::CANCEL_KEY);
  if (m == mods::NONE && k == Key::Escape) return verdict(t, "reject", rejects::CANCEL_KEY);
  if (k == Key::CapsLock) return verdict(t, "reject", rejects::CAPS_LOCK);
  // Keys that are not F keys count as 99. Shift+A gives 99 and is rejected, F22 gives 22 and is
  // rejected, F5 passes on; with command held the test does not apply.
  if (k && (m & ~(mods::SHIFT | mods::FN)) == 0 && *k != Key::Dictation && fkey_number(*k).value_or(99) >= 21) {
    return verdict(t, "reject", rejects::TYPING_KEY);
  }
  for (auto system : SYSTEM_SHORTCUTS) {
    if (t == system) return verdict(t, "reject", rejects::SYSTEM_SHORTCUT);
  }
  if (!k) return judge_modifier_only(t, m);
  // F5 without fn gets this warning; F13, or command+K counting as 99, gets the one below.
  if (fkey_number(*k).value_or(99) < 13 && !(m & mods::FN)) return verdict(t, "warn", warnings::FKEY_NEEDS_FN);
  return verdict(t, "warn", warnings::KEYED_SECURE_INPUT);
}

std::optional<int> fkey_number(Key key) {
  std::string_view display = olvo_keys::key_display(key);
  if (display.size() < 2 || display.front() != 'F') return std::nullopt;
  int n = 0;
  auto digits = display.substr(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole rest must be digits: "F12" gives 12, while a longer name that merely starts with F
  // gives none.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string check_json(const HotkeyCheck& c) {
  nlohmann::ordered_json out = {{"normalized", c.normalized}, {"verdict", c.verdict}, {"code", nullptr}};
  if (c.code) out["code"] = *c.code;
  // A rejected text is passed through as received and may hold invalid UTF-8; replacing the bad
  // bytes keeps dump from throwing.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shortcut::policy
