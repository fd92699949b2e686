/*
 * Joins the tray to the rest of the app through callbacks, so that the tray asks for state and
 * triggers actions without knowing who provides them. install_tray builds the permission parts and
 * the tray runtime and puts both into the app's state container. install_tray_commands then looks
 * them up there, so it has to run second: without the permission parts it leaves the permission
 * commands out. The small functions at the end find the runtime by the same lookup and do nothing
 * when there is none.
 */
#include "lib/tray_wiring.hpp"

#include <fmt/format.h>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/other_actions.hpp"
#include "api/api.hpp"
#include "commands/pet/install.hpp"
#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/cancel.hpp"
#include "lib/core_init.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/main_window.hpp"
#include "lib/pet_wiring.hpp"
#include "lib/run_services.hpp"
#include "lib/secure_input_wiring.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_services.hpp"
#include "permissions/permissions.hpp"
#include "platform/opener.hpp"
#include "platform/permissions.hpp"
#include "roam/pet.hpp"
#include "secure_input/install.hpp"
#include "settings/commands.hpp"
#include "shortcut/install.hpp"
#include "shortcut/olvo_keys_backend.hpp"
#include "shortcut/shortcuts.hpp"
#include "stats/commands.hpp"
#include "tray/tray.hpp"
#include "tray/tray_runtime.hpp"
#include "update_checks/install.hpp"
#include "update_checks/update_checks.hpp"

namespace lib {

namespace {

constexpr const char* HELP_URL = "https://mirn.app/help";

// Keeps the permission dependencies in one shared object, used by both the tray and the permission
// commands. Its callbacks hold `app` and `run` by reference and read the flags anew at each call,
// so both must outlive it.
struct PermissionParts {
  PermissionParts(framework::App& app, RunServices& run)
      : deps{app.platform().permissions, app.platform().opener, app.context().identifier,
             [&run] { return run.TAP_READY.load(); }, [&run] { return run.AX_TRUST_STATE.load(); },
             // The own engine's state exists only once that backend has been started.
             [&app] {
               auto shortcuts = installed_shortcuts(app);
               return shortcuts != nullptr && shortcuts->olvo_keys_state() != nullptr;
             }} {}
  permissions::PermissionsDeps deps;
};

}  // namespace

// The pet must be registered before this runs, because its link is read here at once. The message
// callback instead looks the pet up at each call and drops the message if there is none.
void install_tray(framework::App& app, CoreDeps& deps) {
  auto permissions = std::make_shared<PermissionParts>(app, *deps.run);
  app.state().manage(permissions);
  // Without update checks the tray is told that they are locked. The value is taken once, here,
  // and not asked for again through a callback.
  auto* checks = app_update_checks(app);
  auto runtime =
      tray::install(app, tray::TrayDeps{
                             settings_store(app),
                             deps.clock,
                             fmt::format("{} v{}", app.context().product_name, app.context().version),
                             checks == nullptr || checks->is_update_checks_locked(),
                             // Before the first account call there is no client, and no sign-in it could
                             // have ended; loading the account refreshes the tray.
                             [&run = *deps.run] {
                               auto* client = run.web_service.built();
                               return client != nullptr && client->is_logged_out();
                             },
                             [&run = *deps.run] { return run.AX_TRUST_STATE.load(); },
                             [&app] { return secure_input_blocks_shortcuts(app); },
                             [&app](roam::RoamMsg message) {
                               if (auto pet = app_pet(app)) pet->send(std::move(message));
                             },
                             app_pet(app)->link,
                             [&app](const std::string& route) { navigate(app, route); },
                             [&app] { show_main_window(app); },
                             [&app]() -> std::optional<std::string> {
                               // The context is looked up at the click, not at set-up: until
                               // dictation has one, there is nothing to paste and the result is
                               // nullopt.
                               auto* ctx = dictation_context(app);
                               return ctx ? actions::paste_last(*ctx) : std::nullopt;
                             },
                             [&app](const std::string& notice) {
                               if (auto* ctx = dictation_context(app)) ctx->capsule.show_notice(notice);
                             },
                             [&app] { cancel_current_operation(app); },
                             [permissions] { return permissions::open_accessibility_settings(permissions->deps); },
                             [&app](const std::string& url) { (void)app.platform().opener.open(url); },
                             [&app](std::string_view event) { (void)app.emit(std::string(event), "null"); },
                             HELP_URL,
                         });
  app.state().manage(std::move(runtime));
}

void install_tray_commands(framework::App& app, bridge::Dispatcher& dispatcher, CoreDeps& deps) {
  // The commands get a lookup and not the runtime itself, so they find whatever is registered when
  // they run.
  tray::install_commands([&app] { return tray_runtime(app); }, dispatcher);
  if (auto permissions = app.state().try_get<PermissionParts>()) {
    permissions::install_permissions_commands(dispatcher, permissions->deps);
  }
  // The statistics are kept for the run; the finished dictation finds them there.
  auto stats_deps = std::make_shared<stats::StatsDeps>(
      stats::StatsDeps{settings_store(app), app_emitter(app), deps.clock, [&app] { tray_sync(app); }});
  // The commands are bound to this object only if the container took it; otherwise it would go
  // away at the end of this function.
  if (app.state().manage(stats_deps)) stats::install_stats_commands(dispatcher, *stats_deps);
}

std::shared_ptr<tray::TrayRuntime> tray_runtime(framework::App& app) {
  return app.state().try_get<tray::TrayRuntime>();
}

void tray_sync(framework::App& app) {
  // The local shared pointer keeps the runtime alive until the call returns, whichever thread
  // makes it.
  if (auto rt = tray_runtime(app)) tray::sync(*rt);
}

void tray_set_state(framework::App& app, std::uint8_t activity) {
  if (auto rt = tray_runtime(app)) tray::set_state(*rt, activity);
}

}  // namespace lib
