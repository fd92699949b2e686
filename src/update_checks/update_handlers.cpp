#include "update_checks/update_handlers.hpp"

#include <nlohmann/json.hpp>

#include "bridge/handlers.hpp"
#include "update_checks/update_checks.hpp"

namespace update_checks {

void install_update_handlers(bridge::Dispatcher& d, UpdateChecks& u) {
  using bridge::answering;
  using bridge::answering_arg;
  using bridge::Call;
  using bridge::CommandId;
  d.set(CommandId::trigger_update_check, answering([&u] { return u.trigger_update_check(); }));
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
  d.set(CommandId::set_update_ready, [&u](Call call) {
    auto version = call.optional_arg("version", json::read_string);
    if (!version) return call.reject(version.error());
    auto first = call.arg("firstSighting", json::read_bool);
    if (!first) return call.reject(first.error());
    u.set_update_ready(*version, *first);
    call.resolve_null();
  });
}

}  // namespace update_checks
