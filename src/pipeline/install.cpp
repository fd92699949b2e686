#include "pipeline/install.hpp"

#include <mutex>

#include "actions/context.hpp"
#include "actions/transcribe_action.hpp"
#include "delivery/destination.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/app_events.hpp"
#include "pipeline/core.hpp"
#include "pipeline/esc_undo.hpp"
#include "pipeline/host.hpp"
#include "pipeline/offline.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/facilities.hpp"
#include "platform/udp_reachability.hpp"
#include "queue/queue.hpp"
#include "runtime/runtime.hpp"

namespace pipeline {

namespace {

// The core with the live-dictation values it shares for the run.
struct CoreWithState {
  CoreWithState(Deps deps, Host* host) : core(std::move(deps), host, live) {}
  LiveState live;
  Core core;
};

// Keeps the host alive with the core for the run. The core is made at the first dictation:
// the web-service client it borrows is set up by start-up after the dictation parts.
struct Installed {
  std::unique_ptr<Host> host;
  std::function<std::shared_ptr<Core>()> make;

  Core& get() {
    std::call_once(once_, [this] {
      auto made = make();
      std::lock_guard lock(mutex_);
      core_ = std::move(made);
    });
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

class AppPipeline final : public actions::Pipeline {
 public:
  AppPipeline(framework::App& app, std::shared_ptr<Installed> installed)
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
  std::shared_ptr<Installed> installed_;
};

}  // namespace

std::unique_ptr<actions::Pipeline> install_dictation_pipeline(framework::App& app, runtime::Runtime& rt,
                                                              queue::Queue& queue, telemetry::Buffer& telemetry,
                                                              std::function<api::Api&()> web_service,
                                                              std::function<actions::Context&()> context,
                                                              std::unique_ptr<Host> host_of_app) {
  auto router = shared_router(app);
  auto installed = std::make_shared<Installed>();
  installed->host = std::move(host_of_app);
  Host* host = installed->host.get();
  installed->make = [&app, &rt, &queue, &telemetry, web_service = std::move(web_service), context, router, host] {
    Deps deps{rt,
              utils::real_clock(),
              [context] { return context().settings(); },
              web_service(),
              queue,
              *router,
              [&app] { return app.state().try_get<managers::history::HistoryManager>(); },
              [&app] { return delivery::frontmost_bundle_id(app.platform().desktop.workspace); },
              [&app] {
                // A simulated network registered by the test build answers for the real one.
                static platform::UdpReachability udp;
                auto net = app.state().try_get<platform::Reachability>();
                return offline_now(net ? *net : udp);
              },
              &app,
              &app_events(app),
              &telemetry};
    auto made = std::make_shared<CoreWithState>(std::move(deps), host);
    return std::shared_ptr<Core>(made, &made->core);
  };
  app.state().manage(installed);
  return std::make_unique<AppPipeline>(app, installed);
}

std::shared_ptr<StreamRouter> shared_router(framework::App& app) {
  if (auto router = app.state().try_get<StreamRouter>()) return router;
  // Two first callers may race; the container keeps the first router for both.
  app.state().manage(std::make_shared<StreamRouter>(utils::real_clock()));
  return app.state().try_get<StreamRouter>();
}

std::shared_ptr<Core> core_of(framework::App& app) {
  auto installed = app.state().try_get<Installed>();
  return installed ? installed->built() : nullptr;
}

std::shared_ptr<Core> built_core(framework::App& app) {
  auto installed = app.state().try_get<Installed>();
  if (!installed) return nullptr;
  (void)installed->get();
  return installed->built();
}

}  // namespace pipeline
