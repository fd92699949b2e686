#include "secure_input/install.hpp"

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "olvo_keys/environment.hpp"
#include "secure_input/diagnostic.hpp"
#include "secure_input/shortcut_port.hpp"
#include "shortcut/install.hpp"
#include "utils/check.hpp"

namespace secure_input {

namespace {

// The blocking-pool runner the commands use; kept with the service's install.
struct DiagnosticRunner {
  std::function<bool(std::function<void()>)> spawn_blocking;
  utils::Clock& clock;
};

struct ShortcutSide {
  std::shared_ptr<shortcut::SecureInput> port;
};

}  // namespace

std::shared_ptr<SecureInputService> install(framework::App& app, InstallDeps deps) {
  if (auto existing = service_of(app)) return existing;
  auto shadows = framework_shadows([&app] { return shortcut::installed(app.state()); });
  auto service = std::make_shared<SecureInputService>(Host{app.platform().secure_input, app.platform().processes,
                                                           deps.clock, deps.emitter, std::move(deps.tray_sync),
                                                           deps.store, std::move(shadows), std::move(deps.spawn)});
  // Two first callers may race; the container keeps the first service for both.
  if (!app.state().manage(service)) return service_of(app);
  app.state().manage(std::make_shared<DiagnosticRunner>(DiagnosticRunner{std::move(deps.spawn_blocking), deps.clock}));
  app.state().manage(std::make_shared<ShortcutSide>(ShortcutSide{shortcut_port(service)}));
  return service;
}

std::shared_ptr<shortcut::SecureInput> shortcut_side(framework::App& app) {
  auto side = app.state().try_get<ShortcutSide>();
  return side ? side->port : nullptr;
}

void start_monitor(framework::App& app) {
  auto service = service_of(app);
  // install() runs before.
  MIRN_CHECK(service != nullptr);
  // The monitor must not outlive the parts it reports through.
  app.add_exit_hook([service] { service->stop_monitor(); });
  service->start_monitor();
}

std::shared_ptr<SecureInputService> service_of(framework::App& app) {
  return app.state().try_get<SecureInputService>();
}

bool blocks_shortcuts(framework::App& app) {
  auto service = service_of(app);
  if (!service) return false;
  auto status = read_secure_input_state(*service);
  return status.recorder_blocked ||
         (status.fallback_active && (!status.degraded_bindings.empty() || !status.uncovered_bindings.empty()));
}

void install_commands(framework::App& app, bridge::Dispatcher& dispatcher) {
  auto service = service_of(app);
  auto runner = app.state().try_get<DiagnosticRunner>();
  // install() runs earlier in set-up.
  MIRN_CHECK(service != nullptr && runner != nullptr);
  dispatcher.set(bridge::CommandId::get_secure_input_status, [service](bridge::Call call) {
    call.resolve_json(status_json(read_secure_input_state(*service)));
  });
  dispatcher.set(bridge::CommandId::run_keyboard_diagnostic, [&app, runner](bridge::Call call) {
    auto asked = call.optional_arg("durationSecs", json::read_u32);
    if (!asked) return call.reject(asked.error());
    auto window = window_secs(*asked);
    bool started = runner->spawn_blocking([&app, runner, window, call] {
      olvo_keys::Environment env{app.platform().event_tap, app.platform().permissions, runner->clock};
      auto report = keyboard_diagnostic(env, app.platform().secure_input, app.platform().processes, window);
      if (!report) return call.reject_text(report.error());
      call.resolve_json(report_json(*report));
    });
    if (!started) call.reject_text("Diagnostic task failed: the blocking pool is not running");
  });
}

}  // namespace secure_input
