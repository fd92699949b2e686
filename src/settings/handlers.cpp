/*
 * Connects the general settings commands to the dispatcher. Each entry pairs a command id with a
 * lambda that calls the matching SettingsCommands method; change commands also name their argument
 * and the JSON reader that decodes it. The methods thus receive typed values and deal only with
 * their meaning.
 */
#include "settings/handlers.hpp"

#include "bridge/handlers.hpp"
#include "settings/commands.hpp"

namespace settings {

// The lambdas capture the commands object by reference and copy nothing.
void install_settings_handlers(bridge::Dispatcher& d, SettingsCommands& c) {
  using bridge::CommandId;
  using bridge::with_arg;
  d.set(CommandId::get_app_settings, bridge::answering_json([&c] { return c.get_app_settings(); }));
  d.set(CommandId::get_default_settings, bridge::answering_json([&c] { return c.get_default_settings(); }));
  // Read as a plain string and not as a Theme, so that an unknown name reaches
  // change_theme_setting and its fallback to system.
  d.set(CommandId::change_theme_setting,
        with_arg("theme", json::read_string, [&c](const std::string& theme) { return c.change_theme_setting(theme); }));
  d.set(CommandId::change_app_language_setting,
        with_arg("language", json::read_string,
                 [&c](const std::string& l) { return c.change_app_language_setting(l); }));
  // The small lambda joins the list reader with the string reader for its elements, giving one
  // reader for the whole argument.
  d.set(CommandId::update_custom_words,
        with_arg(
            "words", [](const json::Value& v) { return json::read_vec(v, json::read_string); },
            [&c](const std::vector<std::string>& words) { return c.update_custom_words(words); }));
  // The switches below share the argument name "enabled"; only the id and the method tell them
  // apart, so the two must be changed together.
  d.set(CommandId::change_experimental_enabled_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_experimental_enabled_setting(on); }));
  d.set(CommandId::change_paste_last_enabled_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_paste_last_enabled_setting(on); }));
  d.set(CommandId::change_voice_command_enabled_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_voice_command_enabled_setting(on); }));
  d.set(CommandId::change_context_aware_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_context_aware_setting(on); }));
  d.set(CommandId::change_polish_off_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_polish_off_setting(on); }));
}

}  // namespace settings
