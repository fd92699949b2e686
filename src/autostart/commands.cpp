/*
 * Connects the start-at-login commands to the login item and the settings store. Handlers store
 * the wish first and then switch the item, and they answer with the state read afterwards, so a
 * page can see that the two differ. The handlers share one CommandDeps through a raw pointer,
 * which must stay valid as long as they can be called.
 */
#include "autostart/commands.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"

namespace autostart {
namespace {

using bridge::Call;
using bridge::CommandId;

std::string wire_json(AutostartState state) { return "\"" + std::string(wire_name(state)) + "\""; }

// Gives the CommandDeps a fixed heap address; its members are mostly references into the app, the
// store and the emitter, which must outlive it.
struct Parts {
  Parts(framework::App& app, settings::SettingsStore& settings, settings::Emitter& emitter)
      : deps{{app.platform().login_items, app.platform().paths, app.platform().opener}, settings, emitter} {}
  CommandDeps deps;
};

}  // namespace

std::optional<AutostartState> apply_default(const CommandDeps& deps) {
  const auto now = state(deps.login);
  if (now == AutostartState::MoveToApplications || now == AutostartState::DevBuild) return std::nullopt;
  const bool item_off = now == AutostartState::Off;
  auto stored = deps.settings.update_if([item_off](settings::AppSettings& s) {
    // Checked inside the update, next to the write of the flag, so a second request finds
    // autostart_default_done set and declines.
    if (s.autostart_default_done || s.onboarding_completed) return false;
    s.autostart_default_done = true;
    // An item that is already on or awaits approval uses up the default without changing the
    // stored setting.
    if (item_off) s.autostart_enabled = true;
    return true;
  });
  if (!stored) {
    // The login item is still set: the page learns from the answer what happened.
    LOG_WARN("settings save failed: {}", stored.error().detail);
  } else if (!*stored) {
    return std::nullopt;
  }
  if (!item_off) return std::nullopt;
  return apply(deps.login, true);
}

void install_commands(bridge::Dispatcher& dispatcher, const CommandDeps& deps) {
  // The lambdas copy this pointer; capturing the parameter by reference would tie them to this
  // call.
  const auto* d = &deps;
  dispatcher.set(CommandId::get_autostart_state, [d](Call call) { call.resolve_json(wire_json(state(d->login))); });
  dispatcher.set(CommandId::change_autostart_setting, [d](Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    const bool on = *enabled;
    // A failed save rejects the call before the login item is touched.
    if (auto kept = d->settings.apply_change([on](settings::AppSettings& s) { s.autostart_enabled = on; }); !kept) {
      return call.reject_text(kept.error());
    }
    const auto now = apply(d->login, on);
    // Announces the stored wish, even if the item ended up as Failed or NeedsApproval; that
    // outcome travels in the answer.
    settings::emit_settings_changed(d->emitter, "autostart_enabled", json::Value(on));
    call.resolve_json(wire_json(now));
  });
  dispatcher.set(CommandId::apply_autostart_default, [d](Call call) {
    auto result = apply_default(*d);
    if (!result) return call.resolve_null();
    call.resolve_json(wire_json(*result));
  });
  dispatcher.set(CommandId::open_login_items_settings, [d](Call call) {
    auto opened = open_login_items_settings(d->login);
    if (!opened) return call.reject_text(opened.error());
    call.resolve_null();
  });
}

std::shared_ptr<void> install_autostart_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                 settings::SettingsStore& settings, settings::Emitter& emitter) {
  auto parts = std::make_shared<Parts>(app, settings, emitter);
  install_commands(dispatcher, parts->deps);
  return parts;
}

}  // namespace autostart
