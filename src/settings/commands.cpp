// The handlers log as the shortcut module, where their lines have always been filed.
#undef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib::shortcut"

#include "settings/commands.hpp"

#include <nlohmann/json.hpp>

#include "json/write.hpp"

#include "logging/log.hpp"
#include "settings/store.hpp"

namespace settings {

void apply_window_theme(MainWindowTheme& window, Theme theme) {
  if (auto applied = window.set_appearance(theme); !applied) {
    LOG_WARN("Failed to apply window theme: {}", applied.error());
  }
}

void emit_settings_changed(Emitter& emitter, std::string_view setting, const json::Value& value) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["setting"] = setting;
  payload["value"] = value;
  (void)emitter.emit("settings-changed", json::dump(payload));
}

SettingsCommands::SettingsCommands(CommandDeps deps) : deps_(deps) {}

std::string SettingsCommands::get_default_settings() const {
  return write_app_settings_text(settings::get_default_settings());
}

std::string SettingsCommands::get_app_settings() {
  return write_app_settings_text(deps_.store.get_settings());
}

void SettingsCommands::change_polish_off_setting(bool enabled) {
  deps_.store.update_logged([&](AppSettings& s) {
    s.polish_off = enabled;
    // Before the write, so a dictation started right after sees it.
    deps_.polish_off.store(enabled);
  });
}

void SettingsCommands::change_context_aware_setting(bool enabled) {
  deps_.store.update_logged([&](AppSettings& s) { s.context_aware = enabled; });
}

void SettingsCommands::change_experimental_enabled_setting(bool enabled) {
  deps_.store.update_logged([&](AppSettings& s) { s.experimental_enabled = enabled; });
}

void SettingsCommands::change_voice_command_enabled_setting(bool enabled) {
  switch_binding("command", enabled, &AppSettings::voice_command_enabled, "command key not registered now: {}");
}

void SettingsCommands::change_paste_last_enabled_setting(bool enabled) {
  switch_binding("paste_last", enabled, &AppSettings::paste_last_enabled, "paste_last not registered now: {}");
}

void SettingsCommands::switch_binding(std::string_view id, bool enabled, bool AppSettings::*flag,
                                      std::string_view failure_line) {
  std::optional<ShortcutBinding> binding;
  AppSettings after;
  deps_.store.update_logged([&](AppSettings& s) {
    s.*flag = enabled;
    if (const auto it = s.bindings.find(std::string(id)); it != s.bindings.end()) {
      binding = it->second;
    }
    after = s;
  });
  if (!binding) return;
  if (!enabled) {
    (void)deps_.shortcuts.unregister_shortcut(*binding);
    return;
  }
  // A key that repeats the dictation key or is blank must stay unregistered.
  if (binding_is_inactive(after, *binding)) {
    LOG_DEBUG("Binding {} is inactive; not registering it", id);
    return;
  }
  if (auto registered = deps_.shortcuts.register_shortcut(*binding); !registered) {
    LOG_WARN("{}", fmt::format(fmt::runtime(failure_line), registered.error()));
  }
}

void SettingsCommands::change_app_language_setting(const std::string& language) {
  deps_.store.update_logged([&](AppSettings& s) { s.app_language = language; });
  deps_.tray.sync();
}

void SettingsCommands::update_custom_words(const std::vector<std::string>& words) {
  deps_.store.update_logged([&](AppSettings& s) { s.custom_words = words; });
}

void SettingsCommands::change_theme_setting(std::string_view text) {
  auto theme = from_wire_name<Theme>(text);
  if (!theme) {
    LOG_WARN("Invalid theme '{}', defaulting to system", text);
    theme = Theme::System;
  }
  deps_.store.update_logged([&](AppSettings& s) { s.theme = *theme; });
  apply_window_theme(deps_.window, *theme);
  (void)deps_.emitter.emit("theme-changed", json::dump(json::Value(wire_name(*theme))));
}

}  // namespace settings
