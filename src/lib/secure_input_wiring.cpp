/*
 * Creates the secure-input service on first request and keeps it in the app's state container.
 * app_secure_input builds it, while the other two functions only look it up, so asking whether
 * shortcuts are blocked never brings the service into being.
 */
#include "lib/secure_input_wiring.hpp"

#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/core_init.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_services.hpp"
#include "runtime/runtime.hpp"
#include "secure_input/install.hpp"
#include "shortcut/secure_input.hpp"

namespace lib {

shortcut::SecureInput& app_secure_input(framework::App& app, CoreDeps& deps) {
  if (auto existing = secure_input_of(app)) return *existing->shortcut_side;
  // The callbacks run later and hold the app and the runtime by reference, so both must outlive
  // the service. The shortcuts are looked up at call time because app_shortcuts requests this
  // service while it is still building them.
  auto installed = secure_input::install(
      app, {deps.clock, settings_store(app), app_emitter(app),
            [&app] { app.run_on_main([&app] { startup_services(app).tray->tray_sync(app); }); },
            [&rt = deps.runtime](std::function<void()> job) { rt.post(std::move(job)); },
            [&rt = deps.runtime](std::function<void()> job) { return rt.spawn_blocking(std::move(job)); },
            [&app] { return installed_shortcuts(app); }});
  // Two first callers may race; the container keeps the first service for both.
  app.state().manage(std::move(installed));
  // Looked up again because the local pointer was moved away.
  return *secure_input_of(app)->shortcut_side;
}

std::shared_ptr<secure_input::Installed> secure_input_of(framework::App& app) {
  return app.state().try_get<secure_input::Installed>();
}

bool secure_input_blocks_shortcuts(framework::App& app) {
  auto installed = secure_input_of(app);
  return installed && secure_input::blocks_shortcuts(*installed->service);
}

}  // namespace lib
