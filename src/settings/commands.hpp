#pragma once
// The commands through which the settings screens read the whole record and change the
// general settings. Each change is one update() under the settings lock, then the live
// effect that makes it count at once. Argument decoding (camelCase keys, wrong JSON
// types) is the command bridge's; these take typed arguments.
#include <atomic>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

#include "settings/app_settings.hpp"
#include "utils/error.hpp"

namespace settings {

class SettingsStore;

// Plain events to every window of the application.
class Emitter {
 public:
  virtual ~Emitter() = default;
  // `payload` is JSON text.
  [[nodiscard]] virtual utils::Result<void> emit(std::string_view event, std::string_view payload) = 0;
};

// The shortcut subsystem's registration of one binding with the selected backend.
class ShortcutRegistrar {
 public:
  virtual ~ShortcutRegistrar() = default;
  [[nodiscard]] virtual std::expected<void, std::string> register_shortcut(const ShortcutBinding& binding) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> unregister_shortcut(const ShortcutBinding& binding) = 0;
};

// Rebuilds the tray model from the current settings; never fails to its caller.
class TraySync {
 public:
  virtual ~TraySync() = default;
  virtual void sync() = 0;
};

// The main window's appearance. A missing main window is success: nothing to theme.
class MainWindowTheme {
 public:
  virtual ~MainWindowTheme() = default;
  // System removes any override; Light and Dark force that appearance. Runs the change
  // on the main thread.
  [[nodiscard]] virtual std::expected<void, std::string> set_appearance(Theme theme) = 0;
};

// Applies the theme to the main window, logging a refusal ("Failed to apply window
// theme: {}"); used by these commands and by the set-up step.
void apply_window_theme(MainWindowTheme& window, Theme theme);

// Sends "settings-changed" {"setting": key, "value": value} to every window, ignoring a
// failure, as every change command outside this module does after storing.
void emit_settings_changed(Emitter& emitter, std::string_view setting, const json::Value& value);

struct CommandDeps {
  SettingsStore& store;
  Emitter& emitter;
  ShortcutRegistrar& shortcuts;
  TraySync& tray;
  MainWindowTheme& window;
  std::atomic<bool>& polish_off;  // the pipeline's flag, read when a dictation starts
};

class SettingsCommands {
 public:
  explicit SettingsCommands(CommandDeps deps);

  // Answers of the read commands: the record's text form.
  std::string get_default_settings() const;
  std::string get_app_settings();

  // Each answers the store's code when the record could not be kept (nothing else
  // happens then); the page gets null otherwise.
  using Changed = std::expected<void, std::string>;
  [[nodiscard]] Changed change_polish_off_setting(bool enabled);
  [[nodiscard]] Changed change_context_aware_setting(bool enabled);
  [[nodiscard]] Changed change_voice_command_enabled_setting(bool enabled);
  [[nodiscard]] Changed change_paste_last_enabled_setting(bool enabled);
  [[nodiscard]] Changed change_app_language_setting(const std::string& language);
  [[nodiscard]] Changed update_custom_words(const std::vector<std::string>& words);
  [[nodiscard]] Changed change_experimental_enabled_setting(bool enabled);
  // Any text but "system", "light" and "dark" (byte for byte) is stored as system.
  [[nodiscard]] Changed change_theme_setting(std::string_view theme);

 private:
  Changed switch_binding(std::string_view id, bool enabled, bool AppSettings::*flag, std::string_view failure_line);

  CommandDeps deps_;
};

}  // namespace settings
