/*
 * Turns shortcut text into a modifier mask and a key code, registers that with the platform's
 * facility and passes its presses and releases to a sink under the binding's id. Registration runs
 * the text through validate, which words the refusals a user is likely to meet, and then through
 * parse, which builds the hotkey. Unregistering parses the text again instead of looking up a
 * record, so it must be given the text that was registered. Start-up covers the default bindings,
 * while the cancel key is registered and removed by its own pair of calls.
 */
#include "shortcut/framework_impl.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "logging/log.hpp"
#include "olvo_keys/types/key.hpp"
#include "platform/event_tap.hpp"
#include "settings/binding.hpp"
#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace shortcut::framework_impl {

namespace {

using platform::GlobalHotkey;
namespace flags = platform::tap_flags;

struct ModifierWord {
  std::string_view word;
  std::uint64_t flag;
};

// Several words share one flag, so "cmd+k", "super+k" and "win+k" all parse to the same hotkey.
// Words are compared exactly, which works because split_parts has already lower-cased them.
constexpr std::array<ModifierWord, 11> MODIFIER_WORDS = {{
    {"ctrl", flags::CONTROL},
    {"control", flags::CONTROL},
    {"alt", flags::ALTERNATE},
    {"option", flags::ALTERNATE},
    {"shift", flags::SHIFT},
    {"cmd", flags::COMMAND},
    {"command", flags::COMMAND},
    {"super", flags::COMMAND},
    {"meta", flags::COMMAND},
    {"win", flags::COMMAND},
    {"windows", flags::COMMAND},
}};

std::optional<std::uint64_t> modifier_flag(std::string_view part) {
  for (const auto& m : MODIFIER_WORDS) {
    if (m.word == part) return m.flag;
  }
  return std::nullopt;
}

// This order decides the canonical text whatever order the user typed: "shift+ctrl+k" comes back
// as "ctrl+shift+k".
constexpr std::array<std::pair<std::uint64_t, std::string_view>, 4> TEXT_ORDER = {{
    {flags::CONTROL, "ctrl"},
    {flags::ALTERNATE, "option"},
    {flags::SHIFT, "shift"},
    {flags::COMMAND, "command"},
}};

}  // namespace

std::vector<std::string> split_parts(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    // Text ending in a plus yields a last empty part: "ctrl+" becomes "ctrl" and "". Empty text
    // yields one empty part, so the result always has at least one entry.
    const std::string_view part = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    parts.push_back(utils::to_lower(utils::trim(part)));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

std::expected<GlobalHotkey, std::string> parse(std::string_view text) {
  GlobalHotkey hotkey;
  // An optional, not a zero start value, because zero is itself a key code on macOS (the A key).
  std::optional<std::uint16_t> key_code;
  for (const auto& part : split_parts(text)) {
    if (part.empty()) return std::unexpected("empty part");
    if (auto flag = modifier_flag(part)) {
      // Repeated modifiers do no harm, since setting the same flag twice changes nothing.
      hotkey.modifiers |= *flag;
      continue;
    }
    if (key_code) return std::unexpected("more than one key: '" + part + "'");
    auto key = olvo_keys::key_from_str(part);
    if (!key) return std::unexpected("unknown key: '" + part + "'");
    auto code = olvo_keys::key_to_keycode(*key);
    // A known key name can still lack a key code or stand for a modifier key; neither can serve as
    // the main key.
    if (!code || platform::is_modifier_key(*code)) return std::unexpected("not a key for shortcuts: '" + part + "'");
    key_code = *code;
  }
  if (!key_code) return std::unexpected("no main key");
  hotkey.key_code = *key_code;
  return hotkey;
}

std::string text_form(const GlobalHotkey& hotkey) {
  std::string text;
  for (const auto& [flag, word] : TEXT_ORDER) {
    if (!(hotkey.modifiers & flag)) continue;
    text += word;
    text += '+';
  }
  auto key = olvo_keys::keycode_to_key(hotkey.key_code);
  // A code without a known key is written in hexadecimal, 127 as "0x7f", so the text never ends in
  // a bare plus.
  text += key ? utils::to_lower(olvo_keys::key_display(*key)) : fmt::format("0x{:x}", hotkey.key_code);
  return text;
}

Outcome validate(std::string_view text) {
  if (utils::trim(text).empty()) return std::unexpected("Shortcut cannot be empty");
  const auto parts = split_parts(text);
  // Stays true for "ctrl+shift", which gets the main-key message. An empty part is no modifier
  // word, so "ctrl+" clears it and is refused by parse as "empty part" instead.
  bool all_modifiers = true;
  for (const auto& part : parts) {
    if (part == "fn" || part == "function") {
      return std::unexpected("The 'fn' key is not supported by the framework's global shortcuts");
    }
    if (!modifier_flag(part)) all_modifiers = false;
  }
  if (all_modifiers) {
    return std::unexpected(
        "The framework's global shortcuts must include a main key (letter, number, F-key, etc.) in addition to "
        "modifiers");
  }
  if (auto parsed = parse(text); !parsed) {
    return std::unexpected(fmt::format("Failed to parse shortcut '{}': {}", text, parsed.error()));
  }
  return {};
}

Outcome FrameworkBackend::register_framework_shortcut(const settings::ShortcutBinding& binding, PressGate gate) {
  const std::string& text = binding.current_binding;
  // Comes before validation, so an inactive binding whose text this backend cannot take is still
  // reported as success.
  if (settings::binding_is_inactive(store_.get_settings(), binding)) return {};
  if (auto valid = validate(text); !valid) {
    LOG_WARN("Shortcut '{}' cannot be registered: {}", text, valid.error());
    return valid;
  }
  // Parsed a second time because validate answers only yes or no and hands back no hotkey.
  auto hotkey = parse(text);
  if (!hotkey) {
    auto message = fmt::format("Failed to parse shortcut '{}': {}", text, hotkey.error());
    LOG_ERROR("{}", message);
    return std::unexpected(message);
  }
  // Compares hotkeys, not texts: "super+k" is refused while "cmd+k" is registered.
  if (facility_.is_registered(*hotkey)) {
    auto message = fmt::format("Shortcut '{}' is already in use", text);
    LOG_WARN("{}", message);
    return std::unexpected(message);
  }
  // Shared on the heap because an atomic cannot be copied along with the handler, and every copy
  // has to see the same flag.
  auto passed = std::make_shared<std::atomic<bool>>(false);  // the last press reached the handler
  // Captures copies of the sink and the id instead of this or the binding, so the handler does not
  // depend on how long either lives.
  auto on_event = [sink = sink_, id = binding.id, own = *hotkey, gate = std::move(gate), passed](
                      const GlobalHotkey& fired, bool pressed) {
    if (fired != own) return;
    if (gate) {
      // The gate is asked on the press alone; the release follows the remembered answer and clears
      // it. If the gate turns false while the key is held, the release still goes through, so the
      // handler is not left with a press that never ends.
      if (pressed) passed->store(gate());
      const bool pass = pressed ? passed->load() : passed->exchange(false);
      if (!pass) return;
    }
    const std::string shortcut = text_form(fired);
    LOG_DEBUG("Global shortcut event: binding={}, shortcut={}, state={}", id, shortcut,
              pressed ? "Pressed" : "Released");
    sink(id, shortcut, pressed);
  };
  if (auto done = facility_.register_shortcut(*hotkey, std::move(on_event)); !done) {
    auto message = fmt::format("Couldn't register shortcut '{}': {}", text, done.error().detail);
    LOG_ERROR("{}", message);
    return std::unexpected(message);
  }
  return {};
}

// Tests neither validity nor activity, so a binding that was switched off after it was registered
// can still be removed.
Outcome FrameworkBackend::unregister_framework_shortcut(const settings::ShortcutBinding& binding) {
  const std::string& text = binding.current_binding;
  auto hotkey = parse(text);
  if (!hotkey) {
    auto message = fmt::format("Failed to parse shortcut '{}' for unregistration: {}", text, hotkey.error());
    LOG_ERROR("{}", message);
    return std::unexpected(message);
  }
  if (auto done = facility_.unregister_shortcut(*hotkey); !done) {
    auto message = fmt::format("Failed to unregister shortcut '{}': {}", text, done.error().detail);
    LOG_ERROR("{}", message);
    return std::unexpected(message);
  }
  return {};
}

void FrameworkBackend::init() {
  const settings::Bindings defaults = settings::default_bindings();
  const settings::AppSettings current = store_.load_and_log_settings();
  for (const auto& [id, fallback] : defaults) {
    if (id == "cancel") continue;
    auto stored = current.bindings.find(id);
    const settings::ShortcutBinding& binding = stored != current.bindings.end() ? stored->second : fallback;
    // One refused binding is logged and does not stop the others from being registered.
    if (auto done = register_framework_shortcut(binding); !done) {
      LOG_ERROR("Failed to register shortcut {} during init: {}", id, done.error());
    }
  }
}

std::optional<settings::ShortcutBinding> FrameworkBackend::register_cancel() {
  const settings::AppSettings current = store_.get_settings();
  auto cancel = current.bindings.find("cancel");
  if (cancel == current.bindings.end()) return std::nullopt;
  if (auto done = register_framework_shortcut(cancel->second); !done) {
    LOG_ERROR("Failed to register cancel shortcut: {}", done.error());
    return std::nullopt;
  }
  return cancel->second;
}

void FrameworkBackend::unregister_cancel(const settings::ShortcutBinding& registered) {
  (void)unregister_framework_shortcut(registered);
}

}  // namespace shortcut::framework_impl
