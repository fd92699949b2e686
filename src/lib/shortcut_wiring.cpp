/*
 * Builds the app's shortcut subsystem on first request and hands out the instance kept in the
 * state container. It brings together the platform facilities, the settings store, the
 * secure-input service and the run's shared flags. The tray, coordinator and dictation context are
 * reached through callbacks, so they are looked up when needed and not while the subsystem is
 * built.
 */
#include "lib/shortcut_wiring.hpp"

#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/core_init.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/run_services.hpp"
#include "lib/secure_input_wiring.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "platform/permissions.hpp"
#include "runtime/runtime.hpp"
#include "shortcut/install.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace lib {

shortcut::Shortcuts& app_shortcuts(framework::App& app, CoreDeps& deps) {
  if (auto existing = installed_shortcuts(app)) return *existing;
  auto& platform = app.platform();
  // The callbacks and the TAP_READY pointer stay in use after this function returns, so the app,
  // the runtime and the run's services must outlive the subsystem.
  shortcut::Deps shortcut_deps{
      settings_store(app),
      platform.shortcuts,
      olvo_keys::Environment{platform.event_tap, platform.permissions, deps.clock},
      app_secure_input(app, deps),
      app_emitter(app),
      // The cancel-key tasks wait for the own engine's manager thread: blocking work.
      [&rt = deps.runtime](std::function<void()> task) {
        // A refused task is dropped: the log line is the only trace, and nothing retries it.
        if (!rt.spawn_blocking(std::move(task))) LOG_ERROR("shortcut task not started: the runtime is shutting down");
      },
      [&app] { app.run_on_main([&app] { startup_services(app).tray->tray_sync(app); }); },
      [&run = *deps.run] { return run.AX_TRUST_STATE.load(); },
      [&app] { return app.state().try_get<transcription_coordinator::TranscriptionCoordinator>(); },
      [&app] { return dictation_context(app); },
      platform.preference_tool,
      &deps.run->TAP_READY,
  };
  // Two first callers may race; the container keeps the first subsystem for both.
  app.state().manage(std::make_shared<shortcut::Shortcuts>(std::move(shortcut_deps)));
  // A fresh lookup, so that a caller who lost the race gets the kept instance and not its own.
  return *installed_shortcuts(app);
}

std::shared_ptr<shortcut::Shortcuts> installed_shortcuts(framework::App& app) {
  return app.state().try_get<shortcut::Shortcuts>();
}

}  // namespace lib
