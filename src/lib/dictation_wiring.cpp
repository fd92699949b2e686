/*
 * Builds the dictation's parts in dependency order, joins them in one object and puts a
 * coordinator thread on top. A start-up call constructs that object, gives the chord state its
 * press counter, creates the coordinator and registers both in the app's state container. The
 * parts find each other through that container, mostly at the moment of use, which lets them refer
 * to neighbours that are created later. The remaining functions are lookups: some create a shared
 * object on first use, the others answer null until it has been registered.
 */
#include "lib/dictation_wiring.hpp"

#include <functional>
#include <memory>

#include "actions/action_map.hpp"
#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "audio_feedback/sounds.hpp"
#include "bridge/app_bridge.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/local_data/install.hpp"
#include "delivery/core.hpp"
#include "delivery/install.hpp"
#include "framework/app.hpp"
#include "lib/app_shell.hpp"
#include "lib/core_init.hpp"
#include "lib/dictation_host.hpp"
#include "lib/local_data_wiring.hpp"
#include "lib/run_services.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_services.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/log.hpp"
#include "managers/audio/dictation_recording.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/history/history_manager.hpp"
#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "overlay/page_state.hpp"
#include "pipeline/host.hpp"
#include "pipeline/install.hpp"
#include "pipeline/offline.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/app_loop.hpp"
#include "platform/event_tap.hpp"
#include "platform/paths.hpp"
#include "roam/destination.hpp"
#include "roam/pet.hpp"
#include "runtime/runtime.hpp"
#include "settings/store.hpp"
#include "shortcut/install.hpp"
#include "transcription_coordinator/coordinator.hpp"
#include "tray/latest_transcript.hpp"
#include "tray/tray.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

using transcription_coordinator::TranscriptionCoordinator;

std::shared_ptr<actions::DictationState> shared_dictation_state(framework::App& app) {
  if (auto state = app.state().try_get<actions::DictationState>()) return state;
  // Two first callers may race; the container keeps the first state for both.
  app.state().manage(std::make_shared<actions::DictationState>());
  // Asks the container again instead of returning the object just made: the loser of a race would
  // otherwise hold a state that nobody else sees.
  return app.state().try_get<actions::DictationState>();
}

audio_feedback::SoundDeps sound_deps(framework::App& app, CoreDeps& deps) {
  auto& paths = app.platform().paths;
  return audio_feedback::SoundDeps{deps.audio, settings_store(app), platform::app_data_dir(paths),
                                   platform::resources_dir(paths)};
}

// The capsule's neighbours: the tray's icon and latest transcript, and the pet once it
// exists.
overlay::CapsuleNeighbours capsule_neighbours(framework::App& app) {
  // These functions borrow the app and look up the history and the pet at each call. A neighbour
  // that does not exist yet is skipped, or gives no transcript, and is picked up once it is
  // registered.
  return overlay::CapsuleNeighbours{
      .set_tray_state = [&app](actions::TrayState state) { tray_set_state(app, static_cast<std::uint8_t>(state)); },
      .latest_transcript = [&app]() -> std::optional<std::string> {
        auto history = app.state().try_get<managers::history::HistoryManager>();
        if (!history) return std::nullopt;
        return tray::latest_transcript(*history);
      },
      .stop_pet_walk =
          [&app] {
            if (auto pet = app.state().try_get<roam::Pet>()) pet->walk_timer.stop();
          },
      .pet_redraw =
          [&app] {
            auto pet = app.state().try_get<roam::Pet>();
            if (pet) pet->send(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Redraw});
          },
  };
}

// The pipeline's core and host, registered for the run.
struct PipelineHolder {
  // Gives the installed core a type of its own in the container, where objects are found by type.
  // pipeline_core and built_pipeline_core both read it from here.
  std::shared_ptr<pipeline::InstalledCore> core;
};

// The run's dictation pipeline; its core is registered for the run.
std::unique_ptr<actions::Pipeline> install_pipeline(framework::App& app, CoreDeps& deps,
                                                    std::function<actions::Context&()> context,
                                                    std::unique_ptr<pipeline::Host> host) {
  // `context` and `host` are only handed over here. Both lead to the context, which is constructed
  // later than the pipeline, so the install must not call them. The history is passed as a lookup
  // for the same kind of reason: its manager may be registered later.
  auto installed = pipeline::install_dictation_pipeline(
      app, deps.runtime, deps.run->queue, deps.run->telemetry, deps.web_service, std::move(context), std::move(host),
      pipeline::AppParts{
          .router = shared_router(app),
          .history = [&app] { return app.state().try_get<managers::history::HistoryManager>(); },
          .offline_now = [&net = app.platform().reachability] { return pipeline::offline_now(net); },
          .events = app_events(app),
      });
  app.state().manage(std::make_shared<PipelineHolder>(PipelineHolder{std::move(installed.core)}));
  return std::move(installed.pipeline);
}

// The run's capsule; its display and page notes are registered for the run.
std::unique_ptr<actions::Capsule> install_capsule(framework::App& app, CoreDeps& deps,
                                                  std::shared_ptr<actions::DictationState> state) {
  auto installed = overlay::install_dictation_capsule(
      app, deps.clock, settings_store(app), std::move(state),
      [&app] {
        // The capsule is installed before delivery, so the core is looked up when the question is
        // asked. Until it is registered the answer is false, as it is when the core has no synth.
        auto core = delivery_core(app);
        return core && core->synth.get() != nullptr;
      },
      capsule_neighbours(app));
  app.state().manage(std::move(installed.display));
  app.state().manage(std::move(installed.page));
  return std::move(installed.capsule);
}

// The run's delivery; its core is registered for the run. `shell` and `capsule` are
// borrowed for the run.
std::unique_ptr<actions::Delivery> install_delivery(framework::App& app, CoreDeps& deps, actions::Shell& shell,
                                                    actions::Capsule& capsule,
                                                    std::shared_ptr<actions::DictationState> state) {
  // The paste hook and the pet hook look up their targets at each call, but the dispatcher is
  // looked up once, now. It is a raw pointer: null if no dispatcher is registered yet, and
  // otherwise kept alive by its registration, not by delivery.
  auto installed = ::delivery::install(
      app, settings_store(app), shell, capsule, deps.clock, deps.run->telemetry, std::move(state),
      [&rt = deps.runtime](std::function<void()> job) {
        // A runtime that is shutting down refuses the job; the probe is then dropped with a log
        // line and is not tried again here.
        if (!rt.spawn_blocking(std::move(job))) LOG_ERROR("probe not started: the runtime is shutting down");
      },
      ::delivery::AppHooks{
          .learn_after_paste =
              [&app](std::string text, std::shared_ptr<learn::Destination> destination) {
                if (auto parts = local_data(app)) {
                  commands::local_data::after_paste(*parts, std::move(text), std::move(destination));
                }
              },
          .classify_destination_app =
              [&app, &clock = deps.clock](const std::string& bundle_id) {
                if (auto pet = app.state().try_get<roam::Pet>()) roam::classify_destination_app(*pet, clock, bundle_id);
              },
          .dispatcher = app.state().try_get<bridge::Dispatcher>().get(),
      });
  app.state().manage(std::move(installed.core));
  return std::move(installed.delivery);
}

// Everything the coordinator and the dictation commands borrow, in one object for the
// run: each subsystem's part, as its own install function builds it, and the context over
// them. The coordinator is the last member: its thread ends before the rest goes.
struct DictationParts {
  // Members are initialised in the order of their declaration, not of this list, so the two must
  // stay in step. The state comes first because the capsule and delivery share it; the shell and
  // capsule come before delivery, which borrows both; ctx follows all the parts it is built over,
  // and dispatch follows ctx. The coordinator stays null here and is set by
  // start_transcription_coordinator.
  DictationParts(framework::App& app, CoreDeps& deps)
      : state(shared_dictation_state(app)),
        shell(install_app_shell(app, deps.run->telemetry)),
        shortcuts(shortcut::dictation_shortcuts(app_shortcuts(app, deps))),
        recording(managers::audio::install_dictation_recording(
            [&app] { return app.state().try_get<managers::audio::AudioRecordingManager>(); }, sound_deps(app, deps))),
        pipeline(install_pipeline(app, deps, context_of_parts(), make_dictation_host(app, context_of_parts()))),
        capsule(install_capsule(app, deps, state)),
        delivery(install_delivery(app, deps, *shell, *capsule, state)),
        ctx{deps.clock,
            [&app] { return settings_store(app).get_settings(); },
            [&rt = deps.runtime](std::function<void()> job) {
              // A refused job is logged and dropped, so whoever submitted it gets no signal
              // through this function.
              if (!rt.spawn_blocking(std::move(job))) LOG_ERROR("job not started: the runtime is shutting down");
            },
            *shell,
            *shortcuts,
            *recording,
            *pipeline,
            *delivery,
            *capsule,
            *state},
        dispatch(ctx) {}

  std::shared_ptr<actions::DictationState> state;
  std::unique_ptr<actions::Shell> shell;
  std::unique_ptr<actions::Shortcuts> shortcuts;
  std::unique_ptr<actions::RecordingManager> recording;
  std::unique_ptr<actions::Pipeline> pipeline;
  std::unique_ptr<actions::Capsule> capsule;
  std::unique_ptr<actions::Delivery> delivery;
  actions::Context ctx;
  actions::CoordinatorDispatch dispatch;
  std::unique_ptr<TranscriptionCoordinator> coordinator;

 private:
  // Captures `this`, so the object must stay at one address; it is created in place by make_shared
  // and its unique_ptr members rule out a copy. The constructor hands the function out before ctx
  // is initialised, so it may be called only after construction has finished.
  std::function<actions::Context&()> context_of_parts() {
    return [this]() -> actions::Context& { return ctx; };
  }
};

}  // namespace

void start_transcription_coordinator(framework::App& app, CoreDeps& deps) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto parts = std::make_shared<DictationParts>(app, deps);
  // A modifier-only dictation key was a chord when the session saw any other press since.
  parts->state->chord.set_counter([&tap = app.platform().event_tap] {
    std::uint64_t sum = 0;
    for (auto type : {platform::TapEventType::KeyDown, platform::TapEventType::LeftMouseDown,
                      platform::TapEventType::RightMouseDown, platform::TapEventType::OtherMouseDown}) {
      // An event type without a counter adds 0. With 5 key presses, 2 left clicks, no right clicks
      // and no counter for other buttons, the sum is 7; one more click makes it 8, and that
      // difference is what reveals another press.
      sum += tap.event_counter(type).value_or(0);
    }
    return sum;
  });
  // Comes after set_counter because the coordinator receives the same chord state and may use it
  // from its own thread once it exists.
  parts->coordinator = std::make_unique<TranscriptionCoordinator>(parts->dispatch, deps.clock, parts->ctx.state.chord);
  // The coordinator is shared under the parts' ownership, so whoever holds it keeps what
  // its thread calls alive.
  std::shared_ptr<TranscriptionCoordinator> coordinator(parts, parts->coordinator.get());
  // Its thread reaches the app's state: it must end before the state does.
  app.add_exit_hook([weak = std::weak_ptr<TranscriptionCoordinator>(coordinator)] {
    // The hook holds only a weak pointer, since a strong one would keep all the parts alive for as
    // long as the hook itself. If the coordinator has already gone, there is no thread left to
    // end.
    if (auto held = weak.lock()) held->shut_down();
  });
  // Registered under two types with shared ownership: dictation_context finds the parts, while
  // callers that want to stop or notify the coordinator find it directly. Dropping one entry alone
  // does not destroy the parts.
  app.state().manage(parts);
  app.state().manage(std::move(coordinator));
}

actions::DictationState& dictation_state(framework::App& app) {
  return *shared_dictation_state(app);
}

std::shared_ptr<pipeline::StreamRouter> shared_router(framework::App& app) {
  if (auto router = app.state().try_get<pipeline::StreamRouter>()) return router;
  // Two first callers may race; the container keeps the first router for both.
  app.state().manage(std::make_shared<pipeline::StreamRouter>(utils::real_clock()));
  // As with the dictation state, the second lookup makes both racing callers return the router
  // that was kept.
  return app.state().try_get<pipeline::StreamRouter>();
}

bridge::EventSink& app_events(framework::App& app) {
  if (auto sink = app.state().try_get<bridge::AppEvents>()) return *sink;
  // Two first callers may race; the container keeps the first sink for both.
  app.state().manage(std::make_shared<bridge::AppEvents>(app));
  // The reference outlives the local shared pointer because the container still owns the sink.
  return *app.state().try_get<bridge::AppEvents>();
}

// Null has two causes: no pipeline was installed, or one was installed but its core has not been
// built. This lookup does not build it, so it suits callers with nothing to do before the first
// dictation.
std::shared_ptr<pipeline::Core> pipeline_core(framework::App& app) {
  auto holder = app.state().try_get<PipelineHolder>();
  return holder ? pipeline::core_of(*holder->core) : nullptr;
}

// Differs from pipeline_core only in calling built_core, so here null is left for the case without
// a holder, and the call may take as long as a build.
std::shared_ptr<pipeline::Core> built_pipeline_core(framework::App& app) {
  auto holder = app.state().try_get<PipelineHolder>();
  return holder ? pipeline::built_core(*holder->core) : nullptr;
}

std::shared_ptr<overlay::Display> capsule_display(framework::App& app) {
  return app.state().try_get<overlay::Display>();
}

std::shared_ptr<overlay::PageState> capsule_page(framework::App& app) {
  return app.state().try_get<overlay::PageState>();
}

std::shared_ptr<::delivery::Core> delivery_core(framework::App& app) {
  return app.state().try_get<::delivery::Core>();
}

// The pointer leads into the registered parts, and the local owner ends with this call. It is
// valid only while the container or another owner keeps those parts, so it must not be used after
// the app's state has gone.
actions::Context* dictation_context(framework::App& app) {
  auto parts = app.state().try_get<DictationParts>();
  return parts ? &parts->ctx : nullptr;
}

}  // namespace lib
