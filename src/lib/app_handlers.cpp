/*
 * Connects command ids of the bridge to methods of the app commands and the update checks. A
 * handler takes its arguments from the Call, runs the method and settles the call with a value,
 * null or an error. Methods that can fail go mainly through answering or answering_arg, which both
 * end in answer; the others use with_arg or settle the call themselves. Handlers hold plain
 * references to the two objects and keep no state of their own.
 */
#include "lib/app_handlers.hpp"

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/handlers.hpp"
#include "commands/app/app_commands.hpp"
#include "settings/enums.hpp"
#include "update_checks/update_checks.hpp"

namespace lib {
namespace {

using bridge::Call;

// A fallible command's answer: its value (null for none) or its error text.
template <typename T>
void answer(const Call& call, const std::expected<T, std::string>& result) {
  if (!result) return call.reject_text(result.error());
  // Decided at compile time because an expected<void> has no value to turn into JSON; the other
  // branch would not compile for it.
  if constexpr (std::is_void_v<T>) {
    call.resolve_null();
  } else {
    call.resolve(json::Value(*result));
  }
}

// fn must return a std::expected whose error is a std::string, since T is deduced from that type.
// A method that returns a plain bool does not fit and needs its own lambda, as
// is_update_checks_locked has below.
template <typename Fn>
bridge::Handler answering(Fn fn) {
  return [fn](Call call) { answer(call, fn()); };
}

// For a method with one argument. The handler keeps key as a view, not a copy, so the characters
// must outlive it; the string literals passed below do.
template <typename Read, typename Fn>
bridge::Handler answering_arg(std::string_view key, Read read, Fn fn) {
  return [key, read, fn](Call call) {
    auto value = call.arg(key, read);
    // An argument that cannot be read rejects the call before fn runs, so a malformed request
    // changes nothing.
    if (!value) return call.reject(value.error());
    answer(call, fn(std::move(*value)));
  };
}

}  // namespace

void install_app_handlers(bridge::Dispatcher& d, commands::app::AppCommands& c) {
  using bridge::CommandId;
  using bridge::with_arg;
  d.set(CommandId::is_laptop, answering([&c] { return c.is_laptop(); }));
  d.set(CommandId::open_app_data_dir, answering([&c] { return c.open_app_data_dir(); }));
  d.set(CommandId::open_log_dir, answering([&c] { return c.open_log_dir(); }));
  d.set(CommandId::open_recordings_folder, answering([&c] { return c.open_recordings_folder(); }));
  d.set(CommandId::get_app_dir_path, answering([&c] { return c.get_app_dir_path(); }));
  d.set(CommandId::get_log_dir_path, answering([&c] { return c.get_log_dir_path(); }));
  d.set(CommandId::set_log_level, with_arg("level", settings::read_enum<settings::LogLevel>,
                                           [&c](settings::LogLevel level) { c.set_log_level(level); }));
  // Settled by hand with null, which tells the page that the method has returned and carries no
  // result from it.
  d.set(CommandId::complete_onboarding, [&c](Call call) {
    c.complete_onboarding();
    call.resolve_null();
  });
  d.set(CommandId::change_debug_mode_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_debug_mode_setting(on); }));
  d.set(CommandId::change_start_hidden_setting,
        with_arg("enabled", json::read_bool, [&c](bool on) { return c.change_start_hidden_setting(on); }));
}

void install_update_handlers(bridge::Dispatcher& d, update_checks::UpdateChecks& u) {
  using bridge::CommandId;
  d.set(CommandId::trigger_update_check, answering([&u] { return u.trigger_update_check(); }));
  // There is no error path here: the value goes straight into the answer.
  d.set(CommandId::is_update_checks_locked,
        [&u](Call call) { call.resolve(json::Value(u.is_update_checks_locked())); });
  d.set(CommandId::update_install_blocked,
        [&u](Call call) { call.resolve(json::Value(u.update_install_blocked())); });
  d.set(CommandId::mark_update_restart, answering([&u] { return u.mark_update_restart(); }));
  d.set(CommandId::change_update_checks_setting,
        answering_arg("enabled", json::read_bool, [&u](bool on) { return u.change_update_checks_setting(on); }));
  d.set(CommandId::change_show_whats_new_on_update_setting,
        answering_arg("enabled", json::read_bool,
                      [&u](bool on) { return u.change_show_whats_new_on_update_setting(on); }));
  d.set(CommandId::change_whats_new_last_seen_version_setting,
        answering_arg("version", json::read_string, [&u](const std::string& v) {
          return u.change_whats_new_last_seen_version_setting(v);
        }));
  // Two arguments are more than answering_arg handles. Both are read before set_update_ready runs,
  // so a bad firstSighting leaves the update checks untouched even when the version was fine. The
  // early returns also keep the call from being settled twice.
  d.set(CommandId::set_update_ready, [&u](Call call) {
    auto version = call.optional_arg("version", json::read_string);
    if (!version) return call.reject(version.error());
    auto first = call.arg("firstSighting", json::read_bool);
    if (!first) return call.reject(first.error());
    u.set_update_ready(*version, *first);
    call.resolve_null();
  });
}

}  // namespace lib
