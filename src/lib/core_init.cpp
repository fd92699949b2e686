/*
 * Brings up the core of the app on the main thread, in an order that matters: pet, audio and
 * history first, then the background loops, the tray and the overlay panel. Long-lived objects go
 * into the state container, where later set-up finds them. Threads, runtime tasks and the pet
 * thread belong to one CoreThreads object, registered with an exit hook before anything is
 * started. Steps report to an optional trace callback as they finish. A failure of the history
 * manager, the tray icon or a thread start ends the sequence with an error.
 */
#include "lib/core_init.hpp"

#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "actions/dictation_state.hpp"
#include "autostart/autostart.hpp"
#include "ax/install.hpp"
#include "commands/pet/install.hpp"
#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/cancel.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/error_codes.hpp"
#include "lib/history_wiring.hpp"
#include "lib/main_window.hpp"
#include "lib/notify.hpp"
#include "lib/pet_wiring.hpp"
#include "lib/retry_queue_wiring.hpp"
#include "lib/run_services.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_markers.hpp"
#include "lib/startup_services.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/log.hpp"
#include "managers/audio/mic_level.hpp"
#include "managers/audio/recording_manager.hpp"
#include "managers/audio/warm_watcher.hpp"
#include "managers/history/history_manager.hpp"
#include "overlay/geometry.hpp"
#include "overlay/install.hpp"
#include "pipeline/install.hpp"
#include "pipeline/launch.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "platform/tray.hpp"
#include "roam/pet.hpp"
#include "roam/thread.hpp"
#include "runtime/async.hpp"
#include "settings/app_settings.hpp"
#include "settings/store.hpp"
#include "shortcut/install.hpp"
#include "shortcut/shortcuts.hpp"
#include "telemetry/install.hpp"
#include "tray/tray.hpp"
#include "utils/check.hpp"
#include "utils/threads.hpp"

namespace lib {

namespace {

// Registered once per app by core initialisation.
struct StartInstant {
  // Read from the injected clock at the start of initialisation; the same instant is given to the
  // pet when it is created here.
  utils::Clock::Instant at;
};

// Everything core initialisation starts lives for the run. Exit (and a failed start-up)
// stops the loops and joins their threads, so none of them touches a torn-down app.
class CoreThreads {
 public:
  explicit CoreThreads(runtime::Runtime& rt) : runtime_(rt) {}
  // Covers an owner dropped without the exit hook having run: destroying a std::thread that is
  // still joinable would terminate the process.
  ~CoreThreads() { stop(); }

  // Throws std::system_error when the thread cannot start. Each loop sleeps on a flag of
  // its own: a loop woken by an event of its own must not have that wake-up taken by
  // another loop's sleep.
  void start(std::string name, std::function<void(utils::StopFlag&)> body) {
    std::lock_guard lock(mutex_);
    auto& stop = flags_.emplace_back();
    // A loop started after stop() gets a flag that is already raised, so it can end at once; the
    // destructor's own call to stop() joins its thread.
    if (stopped_) stop.stop();
    threads_.push_back(utils::named_thread(std::move(name), [&stop, body = std::move(body)] { body(stop); }));
  }
  void spawn(runtime::Task<void> task, std::string name) {
    // The handle is kept so that stop() can abort the task. Unlike a thread, a task is given no
    // stop flag.
    auto handle = runtime::spawn(runtime_, std::move(task), std::move(name));
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(handle));
  }
  void adopt_pet(std::unique_ptr<roam::PetThread> pet) {
    std::lock_guard lock(mutex_);
    pet_ = std::move(pet);
  }

  // Takes everything out under the lock, then aborts and joins without it, so a thread that is
  // waiting for mutex_ can still finish. Calling it again is harmless, as the exit hook and the
  // destructor both may: the second call finds nothing left to join.
  void stop() {
    std::vector<std::thread> threads;
    std::vector<runtime::TaskHandle> tasks;
    std::unique_ptr<roam::PetThread> pet;
    {
      std::lock_guard lock(mutex_);
      threads = std::move(threads_);
      tasks = std::move(tasks_);
      pet = std::move(pet_);
      stopped_ = true;
      // The flags are raised together before the first join, so the loops wind down side by side
      // and not one after another.
      for (auto& flag : flags_) flag.stop();
    }
    for (auto& task : tasks) task.abort();
    for (auto& thread : threads) thread.join();
    // Joins the pet thread and removes its live marker.
    pet.reset();
  }

 private:
  runtime::Runtime& runtime_;
  std::mutex mutex_;
  // A list, so that a flag stays where its thread found it as more are added.
  std::list<utils::StopFlag> flags_;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
  std::vector<runtime::TaskHandle> tasks_;
  std::unique_ptr<roam::PetThread> pet_;
};

void trace(CoreDeps& deps, std::string_view step) {
  if (deps.trace) deps.trace(step);
}

std::shared_ptr<managers::audio::AudioRecordingManager> create_audio_manager(
    framework::App& app, CoreDeps& deps, const std::optional<std::filesystem::path>& app_data,
    std::shared_ptr<pipeline::StreamRouter> router) {
  // The gate is a function over the live flags, not a value fixed at start-up: levels are wanted
  // while the overlay is enabled or a pet widget session is on.
  auto levels = managers::audio::emit_mic_level(
      deps.clock,
      {[&state = dictation_state(app)] { return state.OVERLAY_ENABLED.load() || state.PET_WIDGET_SESSION.load(); },
       [&app](const std::string& payload) {
         (void)app.emit_to(managers::audio::MIC_LEVEL_WINDOW, managers::audio::MIC_LEVEL_EVENT, payload);
       }});
  auto manager = std::make_shared<managers::audio::AudioRecordingManager>(managers::audio::ManagerDeps{
      deps.audio, deps.lid, settings_store(app), app_emitter(app), deps.clock, app_data, std::move(levels),
      std::move(router),
      [&rt = deps.runtime](std::function<void()> job) { return rt.spawn_blocking(std::move(job)); }});
  // A missing or denied microphone does not stop start-up: the manager warns and runs on
  // demand for this run, so the user can still reach the setting.
  (void)manager->open_at_start();
  return manager;
}

// The pet gets its wake ticks from the warm watcher's beat, which runs only while the pet
// waits for the user's return.
managers::audio::WarmWatcherOptions warm_watcher_options(framework::App& app, CoreDeps& deps) {
  // The empty third member stands for "no pet" and is returned like that when none is registered.
  managers::audio::WarmWatcherOptions options{&app.platform().permissions, &app.platform().pet.session, {}};
  auto pet = app_pet(app);
  if (!pet) return options;
  // Each callback holds its own copy of the pet handle, because the watcher thread uses the
  // options long after this function has returned.
  options.pet = {
      [pet] { return pet->wake_watch.load(); },
      [pet, &clock = deps.clock] {
        // While the pet's link is busy the wake is skipped, not queued; a later beat may send it.
        if (!pet->link.busy(clock.now())) pet->send(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Wake});
      },
      [pet](std::function<void()> raised) { return pet->wake_watch.listen(std::move(raised)); }};
  return options;
}

// Builds the callbacks that the watchdog thread calls. They look up the recording manager and the
// shortcuts at the time of the call, so an absent one turns the hook into a no-op and does not
// stop the watchdog from starting.
ax::WatchdogHooks watchdog_hooks(framework::App& app, RunServices& run) {
  ax::ShellHooks shell{
      .show_main_window = [&app] { show_main_window(app); },
      .notify = [&app](const std::string& body) { notify(app, body); },
      .cancel_recording =
          [&app] {
            auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
            // cancel_current_operation is called just while a recording runs, so the hook leaves
            // an idle app alone.
            if (manager && manager->is_recording()) cancel_current_operation(app);
          },
      .tray_sync = [&app] { app.run_on_main([&app] { startup_services(app).tray->tray_sync(app); }); },
      // Only an own engine that was started has a manager thread to stop or restart.
      .stop_hotkey_engine =
          [&app] {
            auto shortcuts = installed_shortcuts(app);
            if (!shortcuts) return;
            if (auto engine = shortcuts->olvo_keys_state()) engine->stop_manager();
          },
      .restart_hotkey_engine =
          [&app] {
            if (auto shortcuts = installed_shortcuts(app)) shortcuts->olvo_keys_restart();
          },
  };
  auto hooks = ax::app_watchdog_hooks(app, std::move(shell), run.telemetry);
  // A pointer into RunServices, so that object has to outlive the watchdog thread.
  hooks.trust_state = &run.AX_TRUST_STATE;
  return hooks;
}

}  // namespace

// Empty until initialize_core_logic has registered the instant.
std::optional<utils::Clock::Instant> start_instant(framework::App& app) {
  auto start = app.state().try_get<StartInstant>();
  if (!start) return std::nullopt;
  return start->at;
}

// Runs the steps in order and returns at the first one that must not fail. Steps already done are
// not undone: what was registered stays registered, and running loops are left to the exit hook.
utils::Result<void> initialize_core_logic(framework::App& app, CoreDeps& deps) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto& store = settings_store(app);
  auto threads = std::make_shared<CoreThreads>(deps.runtime);
  app.state().manage(threads);
  // Added before the first thread exists, so an early return further down still leaves a way to
  // stop what was started. The hook shares ownership with the state container.
  app.add_exit_hook([threads] { threads->stop(); });
  // A dictation still recording at exit keeps its audio for the next start.
  app.add_exit_hook([run = deps.run] { run->queue.end_journals(); });
  // Catches std::system_error, which a failed thread start throws; other exceptions pass on to the
  // caller.
  try {
    const auto start = deps.clock.now();
    // A pet may already be registered, for instance by an earlier call in the same process, and is
    // then reused.
    if (!app_pet(app)) {
      create_app_pet(app, start,
                     {.clock = deps.clock,
                      .runtime = deps.runtime,
                      .store = store,
                      .telemetry = deps.run->telemetry,
                      .tray_sync = [&app] { tray_sync(app); },
                      .navigate = [&app](const std::string& route) { navigate(app, route); }});
    }
    if (auto pet = app_pet(app)) deps.run->pet_account.attach(pet);
    trace(deps, "pet_channel");
    app.state().manage(std::make_shared<StartInstant>(StartInstant{start}));
    trace(deps, "start_instant");
    auto router = shared_router(app);
    trace(deps, "stream_router");

    auto app_data = platform::app_data_dir(app.platform().paths);
    auto audio = create_audio_manager(app, deps, app_data, router);
    trace(deps, "audio_manager");
    auto history = create_history_manager(
        app, store, app_data, [&rt = deps.runtime](std::function<void()> job) { return rt.spawn_blocking(std::move(job)); },
        deps.run->queue);
    // No loop has been started and the audio manager is not registered yet, so a failure here
    // leaves no thread working on half a core.
    if (!history) {
      return utils::fail(HISTORY_MANAGER, "Failed to initialize history manager: " + history.error().detail);
    }
    trace(deps, "history_manager");

    // Registered once history has succeeded. install_command_handlers relies on finding this
    // entry.
    app.state().manage(audio);
    trace(deps, "register_audio_manager");
    // The thread holds its own reference to the manager, while the clock is borrowed. The options
    // are built here on the main thread, before the loop starts.
    threads->start("mirn-warm-watch", [manager = audio, &clock = deps.clock, options = warm_watcher_options(app, deps)](
                                          utils::StopFlag& stop) {
      managers::audio::warm_watcher_loop(*manager, clock, stop, options);
    });
    trace(deps, "warm_watcher");
    app.state().manage(router);
    trace(deps, "register_stream_router");
    app.state().manage(*history);
    trace(deps, "register_history_manager");
    threads->start("mirn-history-gc", [manager = *history, &clock = deps.clock](utils::StopFlag& stop) {
      managers::history::history_cleanup_loop(*manager, clock, stop);
    });
    trace(deps, "history_cleanup");
    install_tray(app, deps);
    trace(deps, "register_tray_state");

    // Without an app data folder, mute recovery and, further down, folder preparation and
    // telemetry are skipped; the remaining steps still run.
    if (app_data) {
      managers::audio::recover_interrupted_mute(deps.audio, *app_data);
      trace(deps, "mute_recovery");
    }
    // Copies the stored setting into the flag of the dictation state. The settings commands are
    // later given this same flag, so both work on one value.
    dictation_state(app).POLISH_OFF.store(store.get_settings().polish_off);
    trace(deps, "polish_off");
    if (app_data) {
      // Comes before the queue worker is spawned below, which is handed the same queue and the
      // same `unsettled`.
      prepare_data_folders(*app_data, deps.run->queue, deps.run->unsettled);
      telemetry::start(deps.run->telemetry,
                       {*app_data,
                        app.context().version,
                        {deps.clock, deps.web_service, app.context().version},
                        [&threads](runtime::Task<void> task) { threads->spawn(std::move(task), "telemetry-upload"); }});
      trace(deps, "telemetry");
    }
    threads->spawn(retry_worker(app, deps.runtime, deps.run->queue, deps.run->telemetry, deps.run->unsettled,
                                [&app](std::string_view body) { notify(app, std::string(body)); }),
                   "queue-worker");
    trace(deps, "queue_worker");
    // Without a web service there is nothing to reconcile with, yet the trace step is still
    // reported, so the sequence of steps stays the same.
    if (deps.web_service) threads->spawn(pipeline::reconcile_at_launch(deps.web_service, deps.run->queue), "launch");
    trace(deps, "launch_task");
    // The hooks are built on this thread and moved into the loop's closure; the watchdog thread
    // then calls them.
    threads->start("mirn-ax-watch", [hooks = watchdog_hooks(app, *deps.run), &clock = deps.clock](utils::StopFlag& stop) {
      ax::watchdog_loop(hooks, clock, stop);
    });
    trace(deps, "ax_watchdog");

    auto tray_state = tray_runtime(app);
    // install_tray ran above.
    MIRN_CHECK(tray_state != nullptr);
    // A tray icon that cannot be created ends start-up with its own error, although the loops
    // above are already running.
    if (auto icon = tray::create_icon(*tray_state); !icon) return icon;
    startup_services(app).tray->tray_sync(app);
    // Read again here, so the tray icon and the login item follow the settings as they stand now
    // and not the copy used for the polish flag.
    auto late = store.get_settings();
    tray::apply_visibility(app, late.show_tray_icon);
    trace(deps, "tray");
    autostart::sync_on_startup({app.platform().login_items, app.platform().paths, app.platform().opener},
                               late.autostart_enabled, app.context().product_name);
    trace(deps, "login_item");
    // The position is worked out for the creation size and passed straight on; the panel's
    // creation deals with a missing one.
    overlay::create_recording_overlay(app, startup_services(app).overlay->overlay_position(app, overlay::CREATION_SIZE));
    trace(deps, "capsule_panel");
    // A second initialisation in one process finds the pet's ends taken: one pet thread.
    if (auto pet = start_app_pet(app)) threads->adopt_pet(std::move(pet));
    trace(deps, "pet_thread");
  } catch (const std::system_error& e) {
    // A loop that cannot get its thread leaves the run without a part it relies on.
    return utils::fail(THREAD, std::string("failed to spawn thread: ") + e.what());
  }
  return {};
}

}  // namespace lib
