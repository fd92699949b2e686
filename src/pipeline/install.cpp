/*
 * Puts off building the core until something first needs it, then gives the same one to later
 * callers. The install function packs the borrowed parts into a factory closure; starting,
 * aborting, finishing and undoing a dictation all go through InstalledCore::get, which runs that
 * closure once, while core_of only looks. The actions' pipeline and the returned struct share one
 * InstalledCore, so whatever the closure borrows by reference must outlive both.
 */
#include "pipeline/install.hpp"

#include <mutex>

#include "actions/context.hpp"
#include "actions/transcribe_action.hpp"
#include "delivery/destination.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "pipeline/core.hpp"
#include "pipeline/esc_undo.hpp"
#include "pipeline/host.hpp"
#include "pipeline/offline.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/stream_router.hpp"
#include "queue/queue.hpp"
#include "runtime/runtime.hpp"

namespace pipeline {

namespace {

// The core with the live-dictation values it shares for the run.
struct CoreWithState {
  CoreWithState(Deps deps, Host* host) : core(std::move(deps), host, live) {}
  // Must stay above the core, which is handed a reference to it: members are built in this order
  // and destroyed in reverse.
  LiveState live;
  Core core;
};

}  // namespace

// Keeps the host alive with the core for the run. The core is made at the first dictation:
// the web-service client it borrows is set up by start-up after the dictation parts.
struct InstalledCore {
  // Declared first so that it is destroyed last, after this holder has let go of the core that has
  // its raw pointer.
  std::unique_ptr<Host> host;
  std::function<std::shared_ptr<Core>()> make;

  Core& get() {
    // Callers that arrive during the build wait here for its end. The factory runs outside the
    // mutex, so built() meanwhile answers null instead of blocking. If the factory throws, the
    // flag stays unset and the next call tries again.
    std::call_once(once_, [this] {
      auto made = make();
      std::lock_guard lock(mutex_);
      core_ = std::move(made);
    });
    // The temporary pointer ends here, but the reference stays valid because core_ is set once and
    // never replaced.
    return *built();
  }
  std::shared_ptr<Core> built() {
    std::lock_guard lock(mutex_);
    return core_;
  }

 private:
  std::once_flag once_;
  std::mutex mutex_;
  std::shared_ptr<Core> core_;
};

namespace {

class AppPipeline final : public actions::Pipeline {
 public:
  AppPipeline(framework::App& app, std::shared_ptr<InstalledCore> installed)
      : app_(app), installed_(std::move(installed)) {}

  std::string frontmost_bundle_id() override {
    return delivery::frontmost_bundle_id(app_.platform().desktop.workspace);
  }
  void start(std::shared_ptr<delivery::CapturedDestination> destination, bool command_mode) override {
    pipeline::start(installed_->get(), std::move(destination), command_mode);
  }
  void abort_live() override { pipeline::abort_live(installed_->get()); }
  void finish_recording(actions::StopRequest request) override {
    Core& core = installed_->get();
    runtime::spawn(core.deps.rt, pipeline::finish_recording(core, std::move(request)), "stop task");
  }
  void spawn_esc_undo(std::vector<float> samples, std::string bundle_id_at_cancel, std::string bundle_id_now) override {
    Core& core = installed_->get();
    runtime::spawn(core.deps.rt,
                   esc_undo_transcription(core, std::move(samples), std::move(bundle_id_at_cancel),
                                          std::move(bundle_id_now)),
                   "esc undo");
  }

 private:
  framework::App& app_;
  std::shared_ptr<InstalledCore> installed_;
};

}  // namespace

InstalledPipeline install_dictation_pipeline(framework::App& app, runtime::Runtime& rt, queue::Queue& queue,
                                             telemetry::Buffer& telemetry, std::function<api::Api&()> web_service,
                                             std::function<actions::Context&()> context,
                                             std::unique_ptr<Host> host_of_app, AppParts parts) {
  auto installed = std::make_shared<InstalledCore>();
  installed->host = std::move(host_of_app);
  // Taken after the move, since the parameter is null by then; the closure needs only the plain
  // pointer.
  Host* host = installed->host.get();
  // The closure owns the parts, so the router dereferenced below lives as long as the
  // InstalledCore that keeps the closure.
  installed->make = [&app, &rt, &queue, &telemetry, web_service = std::move(web_service), context, host,
                     parts = std::move(parts)] {
    Deps deps{rt,
              utils::real_clock(),
              [context] { return context().settings(); },
              web_service(),
              queue,
              *parts.router,
              parts.history,
              [&app] { return delivery::frontmost_bundle_id(app.platform().desktop.workspace); },
              parts.offline_now,
              &app,
              &parts.events,
              &telemetry};
    auto made = std::make_shared<CoreWithState>(std::move(deps), host);
    // The pointer shows only the core but owns the whole pair, so a caller still holding it also
    // keeps the live state alive.
    return std::shared_ptr<Core>(made, &made->core);
  };
  return InstalledPipeline{std::make_unique<AppPipeline>(app, installed), installed};
}

std::shared_ptr<Core> core_of(InstalledCore& installed) {
  return installed.built();
}

std::shared_ptr<Core> built_core(InstalledCore& installed) {
  (void)installed.get();
  return installed.built();
}

}  // namespace pipeline
