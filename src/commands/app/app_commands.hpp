#pragma once
// The application shell's small commands: the laptop test, the data and log folders, the
// log level, the onboarding flag, debug mode and the quiet start. Each takes typed
// arguments (the bridge reads them) and answers the page's value or its error text.
// Settings changes are one update() of the stored record each.
#include <expected>
#include <string>

#include "settings/enums.hpp"

namespace platform {
class Opener;
class Paths;
class Power;
}  // namespace platform

namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace commands::app {

struct AppCommandDeps {
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  platform::Paths& paths;
  platform::Opener& opener;
  platform::Power& power;
};

// Runs on the dispatch thread; borrowed dependencies outlive it.
class AppCommands {
 public:
  explicit AppCommands(AppCommandDeps deps) : deps_(deps) {}

  [[nodiscard]] std::expected<bool, std::string> is_laptop();
  // None creates a folder; the opener is launched even for one that does not exist.
  [[nodiscard]] std::expected<void, std::string> open_app_data_dir();
  [[nodiscard]] std::expected<void, std::string> open_log_dir();
  [[nodiscard]] std::expected<void, std::string> open_recordings_folder();
  [[nodiscard]] std::expected<std::string, std::string> get_app_dir_path();
  [[nodiscard]] std::expected<std::string, std::string> get_log_dir_path();

  // The file log and the web-view stream use the new level at once; a failed settings
  // save is answered with its code and leaves the level as stored.
  [[nodiscard]] std::expected<void, std::string> set_log_level(settings::LogLevel level);
  [[nodiscard]] std::expected<void, std::string> complete_onboarding();
  // Starts or stops the web-view log stream at once.
  [[nodiscard]] std::expected<void, std::string> change_debug_mode_setting(bool enabled);
  // Counts from the next launch.
  [[nodiscard]] std::expected<void, std::string> change_start_hidden_setting(bool enabled);

 private:
  AppCommandDeps deps_;
};

}  // namespace commands::app
