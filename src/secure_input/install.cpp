/*
 * Builds the secure-entry service over the app's facilities and ties it to the exit hooks and the
 * pages' commands. install() runs first and answers the shared Installed record, from which
 * start_monitor() and install_commands() get what they need. The status command answers at once
 * from the service, while the diagnostic hands its work to the blocking pool and answers from
 * there. The command handlers and the exit hook hold shared pointers, so the service lives at
 * least as long as they do.
 */
#include "secure_input/install.hpp"

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "olvo_keys/environment.hpp"
#include "secure_input/diagnostic.hpp"
#include "secure_input/shortcut_port.hpp"
#include "utils/check.hpp"

namespace secure_input {

std::shared_ptr<Installed> install(framework::App& app, InstallDeps deps) {
  auto shadows = framework_shadows(std::move(deps.shortcuts));
  auto service = std::make_shared<SecureInputService>(Host{app.platform().secure_input, app.platform().processes,
                                                           deps.clock, deps.emitter, std::move(deps.tray_sync),
                                                           deps.store, std::move(shadows), std::move(deps.spawn)});
  // Copies the pointer, so it must come before `service` is moved away in the next statement.
  auto side = shortcut_port(service);
  return std::make_shared<Installed>(
      Installed{std::move(service), std::move(side), std::move(deps.spawn_blocking), deps.clock});
}

void start_monitor(framework::App& app, std::shared_ptr<SecureInputService> service) {
  // install() runs before.
  MIRN_CHECK(service != nullptr);
  // The monitor must not outlive the parts it reports through.
  app.add_exit_hook([service] { service->stop_monitor(); });
  service->start_monitor();
}

bool blocks_shortcuts(SecureInputService& service) {
  auto status = read_secure_input_state(service);
  // With two covered bindings and none degraded or uncovered the answer is false; one degraded
  // binding beside a registered shadow makes it true.
  return status.recorder_blocked ||
         (status.fallback_active && (!status.degraded_bindings.empty() || !status.uncovered_bindings.empty()));
}

void install_commands(framework::App& app, bridge::Dispatcher& dispatcher, std::shared_ptr<Installed> installed) {
  // install() runs earlier in set-up.
  MIRN_CHECK(installed != nullptr);
  auto service = installed->service;
  auto runner = std::move(installed);
  dispatcher.set(bridge::CommandId::get_secure_input_status, [service](bridge::Call call) {
    call.resolve_json(status_json(read_secure_input_state(*service)));
  });
  dispatcher.set(bridge::CommandId::run_keyboard_diagnostic, [&app, runner](bridge::Call call) {
    auto asked = call.optional_arg("durationSecs", json::read_u32);
    if (!asked) return call.reject(asked.error());
    auto window = window_secs(*asked);
    // The job holds its own copy of `call`, so the one here can still be answered when the job did
    // not start.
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
