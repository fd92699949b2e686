#include "lib/secure_input_wiring.hpp"

#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/core_init.hpp"
#include "lib/startup_services.hpp"
#include "runtime/runtime.hpp"
#include "secure_input/install.hpp"
#include "shortcut/secure_input.hpp"

namespace lib {

shortcut::SecureInput& app_secure_input(framework::App& app, CoreDeps& deps) {
  if (auto side = secure_input::shortcut_side(app)) return *side;
  (void)secure_input::install(
      app, {deps.clock, settings_store(app), app_emitter(app),
            [&app] { app.run_on_main([&app] { startup_services(app).tray->tray_sync(app); }); },
            [&rt = deps.runtime](std::function<void()> job) { rt.post(std::move(job)); },
            [&rt = deps.runtime](std::function<void()> job) { return rt.spawn_blocking(std::move(job)); }});
  return *secure_input::shortcut_side(app);
}

}  // namespace lib
