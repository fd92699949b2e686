#include "lib/dictation_wiring.hpp"

#include <functional>
#include <memory>

#include "actions/action_map.hpp"
#include "actions/context.hpp"
#include "actions/dictation_state.hpp"
#include "audio_feedback/sounds.hpp"
#include "delivery/core.hpp"
#include "delivery/install.hpp"
#include "framework/app.hpp"
#include "lib/app_shell.hpp"
#include "lib/dictation_host.hpp"
#include "lib/run_services.hpp"
#include "lib/core_init.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "managers/audio/dictation_recording.hpp"
#include "managers/audio/recording_manager.hpp"
#include "overlay/install.hpp"
#include "pipeline/host.hpp"
#include "pipeline/install.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "roam/pet.hpp"
#include "runtime/runtime.hpp"
#include "settings/store.hpp"
#include "lib/shortcut_wiring.hpp"
#include "platform/event_tap.hpp"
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
  return overlay::CapsuleNeighbours{
      .set_tray_state = [&app](actions::TrayState state) { tray::set_state(app, static_cast<std::uint8_t>(state)); },
      .latest_transcript = [&app] { return tray::latest_transcript(app); },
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

// Everything the coordinator and the dictation commands borrow, in one object for the
// run: each subsystem's part, as its own install function builds it, and the context over
// them. The coordinator is the last member: its thread ends before the rest goes.
struct DictationParts {
  DictationParts(framework::App& app, CoreDeps& deps)
      : state(shared_dictation_state(app)),
        shell(install_app_shell(app, deps.run->telemetry)),
        shortcuts(shortcut::dictation_shortcuts(app_shortcuts(app, deps))),
        recording(managers::audio::install_dictation_recording(
            [&app] { return app.state().try_get<managers::audio::AudioRecordingManager>(); }, sound_deps(app, deps))),
        pipeline(pipeline::install_dictation_pipeline(app, deps.runtime, deps.run->queue, deps.run->telemetry,
                                                      deps.web_service, context_of_parts(),
                                                      make_dictation_host(app, context_of_parts()))),
        capsule(overlay::install_dictation_capsule(app, deps.clock, settings_store(app), state,
                                                   [&app] {
                                                     auto core = ::delivery::core_of(app);
                                                     return core && core->synth.get() != nullptr;
                                                   },
                                                   capsule_neighbours(app))),
        delivery(::delivery::install(app, settings_store(app), *shell, *capsule, deps.clock, deps.run->telemetry, state,
                                     [&rt = deps.runtime](std::function<void()> job) {
                                       if (!rt.spawn_blocking(std::move(job))) {
                                         LOG_ERROR("probe not started: the runtime is shutting down");
                                       }
                                     })),
        ctx{deps.clock,
            [&app] { return settings_store(app).get_settings(); },
            [&rt = deps.runtime](std::function<void()> job) {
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
      sum += tap.event_counter(type).value_or(0);
    }
    return sum;
  });
  parts->coordinator = std::make_unique<TranscriptionCoordinator>(parts->dispatch, deps.clock, parts->ctx.state.chord);
  // The coordinator is shared under the parts' ownership, so whoever holds it keeps what
  // its thread calls alive.
  std::shared_ptr<TranscriptionCoordinator> coordinator(parts, parts->coordinator.get());
  // Its thread reaches the app's state: it must end before the state does.
  app.add_exit_hook([weak = std::weak_ptr<TranscriptionCoordinator>(coordinator)] {
    if (auto held = weak.lock()) held->shut_down();
  });
  app.state().manage(parts);
  app.state().manage(std::move(coordinator));
}

actions::DictationState& dictation_state(framework::App& app) {
  return *shared_dictation_state(app);
}

actions::Context* dictation_context(framework::App& app) {
  auto parts = app.state().try_get<DictationParts>();
  return parts ? &parts->ctx : nullptr;
}

}  // namespace lib
