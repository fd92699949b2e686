#include "update_checks/install.hpp"

#include <memory>

#include "framework/app.hpp"
#include "platform/app_loop.hpp"
#include "update_checks/update_checks.hpp"
#include "update_checks/update_lock.hpp"
#include "update_checks/update_threads.hpp"
#include "utils/check.hpp"

namespace update_checks {

namespace {

class TrayView final : public UpdateTray {
 public:
  explicit TrayView(InstallDeps& deps)
      : set_ready_(std::move(deps.set_tray_update_ready)), busy_(std::move(deps.tray_busy)) {}
  void set_update_ready(std::optional<std::string> version) override { set_ready_(std::move(version)); }
  bool busy() const override { return busy_(); }

 private:
  std::function<void(std::optional<std::string>)> set_ready_;
  std::function<bool()> busy_;
};

// The threads are the last member: they stop before what they call goes.
struct UpdateParts {
  UpdateParts(framework::App& app, InstallDeps deps)
      : tray(deps),
        lock(process_lock_rule(app.platform().paths)),
        checks({deps.store, deps.emitter, tray, std::move(deps.notify), app.platform().idle, app.platform().paths, lock,
                deps.update_downloaded, app.context().version}),
        threads(std::make_unique<UpdateThreads>(checks, deps.clock)) {}

  TrayView tray;
  UpdateLock lock;
  UpdateChecks checks;
  std::unique_ptr<UpdateThreads> threads;
};

}  // namespace

std::shared_ptr<UpdateChecks> install(framework::App& app, InstallDeps deps) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto parts = std::make_shared<UpdateParts>(app, std::move(deps));
  parts->threads->spawn_update_ticker();
  parts->threads->spawn_restart_watcher();
  app.add_exit_hook([parts] { parts->threads.reset(); });
  return std::shared_ptr<UpdateChecks>(parts, &parts->checks);
}

}  // namespace update_checks
