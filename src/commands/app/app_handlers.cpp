/*
 * Connects command ids to AppCommands methods, so a dispatched call ends in one method whose
 * result becomes the answer. Commands without input go through `answering`; those with input go
 * through `with_arg`, which is given the argument's name and a reader for its type.
 */
#include "commands/app/app_handlers.hpp"

#include <nlohmann/json.hpp>

#include "bridge/handlers.hpp"
#include "commands/app/app_commands.hpp"
#include "settings/enums.hpp"

namespace commands::app {

void install_app_handlers(bridge::Dispatcher& d, AppCommands& c) {
  using bridge::answering;
  using bridge::CommandId;
  using bridge::with_arg;
  // The lambdas here keep a reference to `c`, not a copy, so they work on the caller's object each
  // time they run.
  d.set(CommandId::is_laptop, answering([&c] { return c.is_laptop(); }));
  d.set(CommandId::open_app_data_dir, answering([&c] { return c.open_app_data_dir(); }));
  d.set(CommandId::open_log_dir, answering([&c] { return c.open_log_dir(); }));
  d.set(CommandId::open_recordings_folder, answering([&c] { return c.open_recordings_folder(); }));
  d.set(CommandId::get_app_dir_path, answering([&c] { return c.get_app_dir_path(); }));
  d.set(CommandId::get_log_dir_path, answering([&c] { return c.get_log_dir_path(); }));
  // The reader produces a LogLevel, so the method does not handle the page's raw value. The names
  // "level" and "enabled" are part of the contract with the page.
  d.set(CommandId::set_log_level, with_arg("level", settings::read_enum<settings::LogLevel>,
                                           [&c](settings::LogLevel level) { return c.set_log_level(level); }));
  d.set(CommandId::complete_onboarding, answering([&c] { return c.complete_onboarding(); }));
  d.set(CommandId::change_debug_mode_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_debug_mode_setting(on); }));
  d.set(CommandId::change_start_hidden_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_start_hidden_setting(on); }));
}

}  // namespace commands::app
