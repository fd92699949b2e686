/*
 * Carries out the shell commands by asking the platform helpers for folders and the settings store
 * for changes. Folder commands turn an optional path into text or an error, and the open commands
 * pass that result on to the opener. Setting commands save first and return early on failure, so
 * running state and the change event follow only a successful save.
 */
#include "commands/app/app_commands.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "commands/app/texts.hpp"
#include "json/value.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"
#include "platform/power.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace commands::app {
namespace {

using Folder = std::expected<std::string, std::string>;

// The format arrives as a parameter, not a constant, so fmt::runtime is needed to skip the
// compile-time check. A malformed placeholder in a text therefore shows up only when the error is
// built, as an exception.
std::string with_reason(std::string_view format, std::string_view reason) {
  return fmt::format(fmt::runtime(format), reason);
}

// An empty path means the folder could not be located, and NO_HOME becomes the reason inside the
// caller's failure text.
Folder folder_text(const std::optional<std::filesystem::path>& folder, std::string_view failure) {
  if (!folder) return std::unexpected(with_reason(failure, texts::NO_HOME));
  return utils::to_utf8_lossy(folder->native());
}

std::expected<void, std::string> open_folder(platform::Opener& opener, const Folder& folder,
                                             std::string_view failure) {
  // The lookup error is already a full sentence, so it passes through without the second prefix in
  // `failure`.
  if (!folder) return std::unexpected(folder.error());
  if (auto opened = opener.open(*folder); !opened) {
    const auto& e = opened.error();
    // The detail is preferred, with the code as fallback so the message does not end after its
    // colon.
    return std::unexpected(with_reason(failure, e.detail.empty() ? e.code : e.detail));
  }
  return {};
}

}  // namespace

std::expected<bool, std::string> AppCommands::is_laptop() { return deps_.power.report().laptop; }

std::expected<std::string, std::string> AppCommands::get_app_dir_path() {
  return folder_text(platform::app_data_dir(deps_.paths), texts::GET_APP_DATA_DIR_FAILED);
}

std::expected<std::string, std::string> AppCommands::get_log_dir_path() {
  return folder_text(platform::log_dir(deps_.paths), texts::GET_LOG_DIR_FAILED);
}

std::expected<void, std::string> AppCommands::open_app_data_dir() {
  return open_folder(deps_.opener, get_app_dir_path(), texts::OPEN_APP_DATA_DIR_FAILED);
}

std::expected<void, std::string> AppCommands::open_log_dir() {
  return open_folder(deps_.opener, get_log_dir_path(), texts::OPEN_LOG_DIR_FAILED);
}

std::expected<void, std::string> AppCommands::open_recordings_folder() {
  auto data = platform::app_data_dir(deps_.paths);
  // Appending is skipped when there is no data folder; folder_text then reports the lookup
  // failure, and the opener is not called.
  if (data) *data /= "recordings";
  return open_folder(deps_.opener, folder_text(data, texts::GET_APP_DATA_DIR_FAILED), texts::OPEN_RECORDINGS_FAILED);
}

std::expected<void, std::string> AppCommands::set_log_level(settings::LogLevel level) {
  auto stored = deps_.store.apply_change([level](settings::AppSettings& s) { s.log_level = level; });
  if (!stored) return stored;
  // The wire number is one above the enumerator's value, so an enumerator of 2 is sent as 3.
  // Reordering LogLevel would change which file level is chosen.
  const auto wire = static_cast<std::uint8_t>(static_cast<std::uint8_t>(level) + 1);
  logging::FILE_LOG_LEVEL.store(logging::file_level_from_wire(wire));
  return {};
}

std::expected<void, std::string> AppCommands::complete_onboarding() {
  return deps_.store.apply_change([](settings::AppSettings& s) { s.onboarding_completed = true; });
}

std::expected<void, std::string> AppCommands::change_debug_mode_setting(bool enabled) {
  auto stored = deps_.store.apply_change([enabled](settings::AppSettings& s) { s.debug_mode = enabled; });
  if (!stored) return stored;
  // The stream flag is switched before the event goes out, so a listener reacting to the event
  // finds the new state in place.
  logging::WEBVIEW_LOG_STREAMING.store(enabled);
  settings::emit_settings_changed(deps_.emitter, "debug_mode", json::Value(enabled));
  return {};
}

std::expected<void, std::string> AppCommands::change_start_hidden_setting(bool enabled) {
  auto stored = deps_.store.apply_change([enabled](settings::AppSettings& s) { s.start_hidden = enabled; });
  if (!stored) return stored;
  settings::emit_settings_changed(deps_.emitter, "start_hidden", json::Value(enabled));
  return {};
}

}  // namespace commands::app
