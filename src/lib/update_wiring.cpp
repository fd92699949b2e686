/*
 * Builds the update checks with their lock, tray adapter and threads as one shared object, and
 * starts them for the run. start_update_checks first registers that object, then spawns both
 * threads, adds the exit hook that ends them, and last installs the updater commands for the
 * pages. The checks and those commands consult the same lock object, and update_checks_of hands
 * out a plain pointer into the registered one.
 */
#include "lib/update_wiring.hpp"

#include <memory>
#include <optional>
#include <string>

#include "api/base.hpp"
#include "config/updater_config.hpp"
#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/commands.hpp"
#include "lib/notify.hpp"
#include "lib/startup_services.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "runtime/runtime.hpp"
#include "tray/tray.hpp"
#include "update_checks/update_checks.hpp"
#include "update_checks/update_lock.hpp"
#include "update_checks/update_threads.hpp"
#include "updater/updater_commands.hpp"
#include "utils/check.hpp"
#include "utils/net_config.hpp"
#include "utils/semver.hpp"

namespace lib {

namespace {

// The tray's update line and its dictation-in-progress flag. Core initialisation builds
// the tray after the update threads start: until then nothing is busy.
class UpdateTrayState final : public update_checks::UpdateTray {
 public:
  explicit UpdateTrayState(framework::App& app) : app_(app) {}
  void set_update_ready(std::optional<std::string> version) override { tray::set_update_ready(app_, std::move(version)); }
  bool busy() const override { return tray::busy(app_); }

 private:
  framework::App& app_;
};

// The threads are the last member: they stop before what they call goes.
struct UpdateParts {
  UpdateParts(framework::App& app, utils::Clock& clock, std::atomic<bool>& update_downloaded)
      : tray(app),
        lock(update_checks::process_lock_rule(app.platform().paths)),
        checks({settings_store(app), app_emitter(app), tray, [&app](const std::string& body) { notify(app, body); },
                app.platform().idle, app.platform().paths, lock, update_downloaded, app.context().version}),
        threads(std::make_unique<update_checks::UpdateThreads>(checks, clock)) {}

  // Declaration order is initialisation order: the checks are given the tray and the lock, and the
  // threads are given the checks. Moving a member up would pass on something not yet constructed.
  UpdateTrayState tray;
  update_checks::UpdateLock lock;
  update_checks::UpdateChecks checks;
  std::unique_ptr<update_checks::UpdateThreads> threads;
};

// The pages' updater services, under the same lock as the checks.
void install_updater(framework::App& app, const std::shared_ptr<UpdateParts>& parts) {
  const auto& version = app.context().version;
  const auto executable = app.platform().paths.executable();
  // A version that does not parse becomes a default Semver, and an unknown executable path gives
  // an empty bundle path, so neither stops the set-up.
  updater::UpdaterSettings settings{
      config::updater_endpoint(api::api_base(), config::UPDATER_TARGET, config::UPDATER_ARCH, version),
      app.context().updater_pubkey, utils::parse_semver(version).value_or(utils::Semver{}),
      executable.empty() ? std::filesystem::path() : updater::bundle_of(executable)};
  // Outside a bundle the lock holds, and there is nothing to clean beside.
  if (parts->lock.locked()) settings.bundle.clear();
  // The lock callback owns a share of `parts`, so the lock stays valid for as long as the commands
  // keep the callback, even after the exit hook has dropped the threads.
  updater::install_commands(
      app, {updater::https_fetch(utils::net_config_from_env()), std::move(settings),
            [parts] { return parts->lock.locked(); },
            [](std::function<void()> work) { return runtime::global().spawn_blocking(std::move(work)); }});
}

}  // namespace

void start_update_checks(framework::App& app, utils::Clock& clock, std::atomic<bool>& update_downloaded) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto parts = std::make_shared<UpdateParts>(app, clock, update_downloaded);
  // Registration comes before the spawns: if the container refuses the object, no thread has been
  // started and the new parts are simply destroyed.
  if (!app.state().manage(parts)) return;
  parts->threads->spawn_update_ticker();
  parts->threads->spawn_restart_watcher();
  // Only the threads are destroyed at exit; the checks, the lock and the tray adapter remain for
  // other holders of `parts`.
  app.add_exit_hook([parts] { parts->threads.reset(); });
  install_updater(app, parts);
}

update_checks::UpdateChecks* update_checks_of(framework::App& app) {
  auto parts = app.state().try_get<UpdateParts>();
  // The local share ends at the return, so the pointer is valid only while the container, or
  // another holder, keeps the parts.
  return parts ? &parts->checks : nullptr;
}

}  // namespace lib
