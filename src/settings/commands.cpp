// The handlers log as the shortcut module, where their lines have always been filed.
#undef MIRN_LOG_TARGET
// A macro can't be given a different body while it is still defined, hence the #undef first; this
// line must also stand before the first LOG_ use below.
#define MIRN_LOG_TARGET "mirn_app_lib::shortcut"

#include "settings/commands.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/write.hpp"

#include "logging/log.hpp"
#include "settings/store.hpp"
#include "settings/texts.hpp"
#include "utils/unicode.hpp"

namespace settings {
namespace {

// The longest values the language and custom-word commands keep ("settings_invalid"
// beyond them): the store file must stay small enough to be read back at the next start.
constexpr std::size_t MAX_APP_LANGUAGE_CHARS = 64;  // Unicode scalar values
// Both word limits are inclusive. A full list holds at most 1000 × 100 = 100,000 scalars, so
// 400,000 bytes of UTF-8 before any JSON quoting.
constexpr std::size_t MAX_CUSTOM_WORDS = 1000;
constexpr std::size_t MAX_CUSTOM_WORD_CHARS = 100;  // Unicode scalar values, per word

}  // namespace

// A refusal ends here in the log and the caller learns nothing of it, so change_theme_setting
// still sends its event and answers success.
void apply_window_theme(MainWindowTheme& window, Theme theme) {
  if (auto applied = window.set_appearance(theme); !applied) {
    LOG_WARN("Failed to apply window theme: {}", applied.error());
  }
}

void emit_settings_changed(Emitter& emitter, std::string_view setting, const json::Value& value) {
  // The ordered form keeps "setting" ahead of "value" in the text.
  json::OrderedValue payload = json::OrderedValue::object();
  payload["setting"] = setting;
  payload["value"] = value;
  (void)emitter.emit("settings-changed", json::dump(payload));
}

// CommandDeps is made of references, so the copy shares the caller's store, emitter, tray and
// flag; all of them must outlive this object.
SettingsCommands::SettingsCommands(CommandDeps deps) : deps_(deps) {}

std::string SettingsCommands::get_default_settings() const {
  // The qualifier is needed: plain get_default_settings would find this member function and not
  // the free one that builds the record.
  return write_app_settings_text(settings::get_default_settings());
}

std::string SettingsCommands::get_app_settings() {
  return write_app_settings_text(deps_.store.get_settings());
}

// The live flag changes only after the record was kept. When storing fails, the flag keeps its old
// value and still agrees with the store.
SettingsCommands::Changed SettingsCommands::change_polish_off_setting(bool enabled) {
  auto stored = deps_.store.apply_change([&](AppSettings& s) { s.polish_off = enabled; });
  // Before the page hears back, so a dictation it starts next sees the new value.
  if (stored) deps_.polish_off.store(enabled);
  return stored;
}

SettingsCommands::Changed SettingsCommands::change_context_aware_setting(bool enabled) {
  return deps_.store.apply_change([&](AppSettings& s) { s.context_aware = enabled; });
}

SettingsCommands::Changed SettingsCommands::change_experimental_enabled_setting(bool enabled) {
  return deps_.store.apply_change([&](AppSettings& s) { s.experimental_enabled = enabled; });
}

SettingsCommands::Changed SettingsCommands::change_voice_command_enabled_setting(bool enabled) {
  return switch_binding("command", enabled, &AppSettings::voice_command_enabled, "command key not registered now: {}");
}

SettingsCommands::Changed SettingsCommands::change_paste_last_enabled_setting(bool enabled) {
  return switch_binding("paste_last", enabled, &AppSettings::paste_last_enabled, "paste_last not registered now: {}");
}

// Stores a feature flag, then brings the key's registration in line with it. Only a failed store
// is answered as an error; once the flag is kept, trouble with the key is at most logged.
SettingsCommands::Changed SettingsCommands::switch_binding(std::string_view id, bool enabled,
                                                           bool AppSettings::*flag, std::string_view failure_line) {
  std::optional<ShortcutBinding> binding;
  // Copies taken inside the change, so the steps after it work on the very state that was stored
  // without reading the store again.
  AppSettings after;
  auto stored = deps_.store.apply_change([&](AppSettings& s) {
    s.*flag = enabled;
    if (const auto it = s.bindings.find(std::string(id)); it != s.bindings.end()) {
      binding = it->second;
    }
    // Must follow the flag's assignment: binding_is_inactive looks at the feature switch, and a
    // copy made earlier would still show it off and keep a key just enabled from being registered.
    after = s;
  });
  if (!stored) return stored;
  // No binding under this id: the flag is stored all the same, and there is no key to act on.
  if (!binding) return {};
  if (!enabled) {
    (void)deps_.shortcuts.unregister_shortcut(*binding);
    return {};
  }
  // A key that repeats the dictation key or is blank must stay unregistered.
  if (binding_is_inactive(after, *binding)) {
    LOG_DEBUG("Binding {} is inactive; not registering it", id);
    return {};
  }
  // The failure line arrives as a parameter, so it needs fmt::runtime and is checked only when
  // used; it must hold a single {} for the error.
  if (auto registered = deps_.shortcuts.register_shortcut(*binding); !registered) {
    LOG_WARN("{}", fmt::format(fmt::runtime(failure_line), registered.error()));
  }
  return {};
}

SettingsCommands::Changed SettingsCommands::change_app_language_setting(const std::string& language) {
  // Counts scalars, not bytes: 64 pass and 65 are refused. Only the length is checked, and the log
  // gets the byte count instead of the text.
  if (utils::count_scalars(language) > MAX_APP_LANGUAGE_CHARS) {
    LOG_WARN("App language of {} bytes refused", language.size());
    return std::unexpected(std::string(texts::SETTINGS_INVALID));
  }
  auto stored = deps_.store.apply_change([&](AppSettings& s) { s.app_language = language; });
  // The tray rebuilds itself from the current settings, so it has to wait for the new language to
  // be stored.
  if (stored) deps_.tray.sync();
  return stored;
}

SettingsCommands::Changed SettingsCommands::update_custom_words(const std::vector<std::string>& words) {
  const bool too_long = std::ranges::any_of(
      words, [](const std::string& word) { return utils::count_scalars(word) > MAX_CUSTOM_WORD_CHARS; });
  // One word past its limit refuses the whole list, and the stored words stay as they were. An
  // empty list passes and clears them.
  if (words.size() > MAX_CUSTOM_WORDS || too_long) {
    LOG_WARN("Custom word list of {} words refused: past its limits", words.size());
    return std::unexpected(std::string(texts::SETTINGS_INVALID));
  }
  return deps_.store.apply_change([&](AppSettings& s) { s.custom_words = words; });
}

SettingsCommands::Changed SettingsCommands::change_theme_setting(std::string_view text) {
  // The match is exact, so "Dark" is not "dark" and ends up stored as System.
  auto theme = from_wire_name<Theme>(text);
  if (!theme) {
    LOG_WARN("Invalid theme '{}', defaulting to system", logging::outside(text));
    theme = Theme::System;
  }
  auto stored = deps_.store.apply_change([&](AppSettings& s) { s.theme = *theme; });
  if (!stored) return stored;
  // Window and event follow a successful store only. The event carries the theme in effect: after
  // an unknown text it says "system", not what was received.
  apply_window_theme(deps_.window, *theme);
  (void)deps_.emitter.emit("theme-changed", json::dump(json::Value(wire_name(*theme))));
  return {};
}

}  // namespace settings
