#include "lib/update_wiring.hpp"

#include <memory>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/commands.hpp"
#include "lib/notify.hpp"
#include "lib/startup_services.hpp"
#include "platform/app_loop.hpp"
#include "tray/tray_state.hpp"
#include "update_checks/update_checks.hpp"
#include "update_checks/update_lock.hpp"
#include "update_checks/update_threads.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

// The tray's menu model is not in the app yet: a ready update shows only in the pages
// (and in the notification the checks post themselves).
class UpdateTrayState final : public update_checks::UpdateTray {
 public:
  explicit UpdateTrayState(framework::App& app) : app_(app) {}
  void set_update_ready(std::optional<std::string>) override {}
  // Core initialisation registers the tray state after the update threads start.
  bool busy() const override {
    auto state = app_.state().try_get<tray::TrayState>();
    return state && state->BUSY.load();
  }

 private:
  framework::App& app_;
};

// The threads are the last member: they stop before what they call goes.
struct UpdateParts {
  UpdateParts(framework::App& app, utils::Clock& clock)
      : tray(app),
        lock(update_checks::process_lock_rule(app.platform().paths)),
        checks({settings_store(app), app_emitter(app), tray, [&app](const std::string& body) { notify(app, body); },
                app.platform().idle, app.platform().paths, lock, UPDATE_DOWNLOADED, app.context().version}),
        threads(std::make_unique<update_checks::UpdateThreads>(checks, clock)) {}

  UpdateTrayState tray;
  update_checks::UpdateLock lock;
  update_checks::UpdateChecks checks;
  std::unique_ptr<update_checks::UpdateThreads> threads;
};

}  // namespace

void start_update_checks(framework::App& app, utils::Clock& clock) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto parts = std::make_shared<UpdateParts>(app, clock);
  if (!app.state().manage(parts)) return;
  parts->threads->spawn_update_ticker();
  parts->threads->spawn_restart_watcher();
  app.add_exit_hook([parts] { parts->threads.reset(); });
}

update_checks::UpdateChecks* update_checks_of(framework::App& app) {
  auto parts = app.state().try_get<UpdateParts>();
  return parts ? &parts->checks : nullptr;
}

}  // namespace lib
