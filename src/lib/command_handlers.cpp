/*
 * Connects the app's command groups to the dispatcher found in the state container. A single
 * CommandParts object is built first from the settings store, emitter, platform services and
 * recording manager; it holds small adapters, command objects and dependency bundles whose
 * callbacks point back into it. It goes into the state container before the groups are installed,
 * so it outlives the set-up call. Groups that rest on something optional, such as update checks,
 * the dictation context or the web service, are installed when that object exists and skipped
 * otherwise.
 */
#include "lib/command_handlers.hpp"

#include <memory>
#include <optional>
#include <string>

#include "actions/dictation_handlers.hpp"
#include "actions/dictation_state.hpp"
#include "audio_feedback/sounds.hpp"
#include "autostart/commands.hpp"
#include "ax/install.hpp"
#include "bridge/dispatcher.hpp"
#include "buddy/commands.hpp"
#include "commands/account/account_commands.hpp"
#include "commands/account/google_commands.hpp"
#include "commands/app/app_commands.hpp"
#include "commands/app/app_handlers.hpp"
#include "commands/audio/audio_commands.hpp"
#include "commands/local_data/install.hpp"
#include "commands/pet/garden_commands.hpp"
#include "commands/pet/install.hpp"
#include "data_export/commands.hpp"
#include "framework/app.hpp"
#include "lib/app_emitter.hpp"
#include "lib/cancel.hpp"
#include "lib/core_init.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/history_wiring.hpp"
#include "lib/kept_for_run.hpp"
#include "lib/local_data_wiring.hpp"
#include "lib/main_window.hpp"
#include "lib/pet_wiring.hpp"
#include "lib/run_services.hpp"
#include "lib/secure_input_wiring.hpp"
#include "lib/shortcut_wiring.hpp"
#include "lib/startup_services.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "overlay/install.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "queue/commands.hpp"
#include "roam/extras/install.hpp"
#include "roam/pet.hpp"
#include "runtime/runtime.hpp"
#include "secure_input/install.hpp"
#include "settings/commands.hpp"
#include "settings/handlers.hpp"
#include "settings/store.hpp"
#include "shortcut/install.hpp"
#include "shortcut/shortcuts.hpp"
#include "telemetry/install.hpp"
#include "update_checks/install.hpp"
#include "update_checks/update_handlers.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

// The settings commands' feature switches register through the shortcut subsystem.
class AppShortcutRegistrar final : public settings::ShortcutRegistrar {
 public:
  explicit AppShortcutRegistrar(shortcut::Shortcuts& shortcuts) : shortcuts_(shortcuts) {}
  std::expected<void, std::string> register_shortcut(const settings::ShortcutBinding& binding) override {
    return shortcuts_.register_shortcut(binding);
  }
  std::expected<void, std::string> unregister_shortcut(const settings::ShortcutBinding& binding) override {
    return shortcuts_.unregister_shortcut(binding);
  }

 private:
  shortcut::Shortcuts& shortcuts_;
};

class AppTraySync final : public settings::TraySync {
 public:
  explicit AppTraySync(framework::App& app) : app_(app) {}
  // The tray service is looked up at the time of the call and not stored, so building this adapter
  // needs nothing but the app.
  void sync() override { startup_services(app_).tray->tray_sync(app_); }

 private:
  framework::App& app_;
};

class AppMainWindowTheme final : public settings::MainWindowTheme {
 public:
  explicit AppMainWindowTheme(framework::App& app) : app_(app) {}
  // A refusal is logged on the main thread by apply_window_theme itself.
  std::expected<void, std::string> set_appearance(settings::Theme theme) override {
    // The theme is captured by value because the task may run after this call has returned.
    app_.run_on_main([&app = app_, theme] { apply_window_theme(app, theme); });
    // Success means that the change was handed to the main thread, not that the window has taken
    // it.
    return {};
  }

 private:
  framework::App& app_;
};

// The command objects and what they borrow, kept for the run.
struct CommandParts {
  // Several callbacks below capture `this`, so the object must stay at one address.
  // install_command_handlers therefore creates it in place with make_shared and passes on the
  // shared pointer, not the object.
  CommandParts(framework::App& app, CoreDeps& deps, managers::audio::AudioRecordingManager& manager)
      : shortcuts(app_shortcuts(app, deps)),
        tray(app),
        window(app),
        app_commands(
            {settings_store(app), app_emitter(app), app.platform().paths, app.platform().opener, app.platform().power}),
        settings_commands(
            {settings_store(app), app_emitter(app), shortcuts, tray, window, dictation_state(app).POLISH_OFF}),
        sounds{deps.audio, settings_store(app), platform::app_data_dir(app.platform().paths),
               platform::resources_dir(app.platform().paths)},
        audio{settings_store(app),
              deps.audio,
              manager,
              [&rt = deps.runtime](std::function<void()> work) { return rt.spawn_blocking(std::move(work)); },
              [this](audio_feedback::SoundKind kind) { audio_feedback::play_test_sound(sounds, kind); },
              [this](std::string_view name) { return audio_feedback::custom_sound_exists(sounds, name); }},
        account{deps.runtime,
                deps.web_service,
                [&app] { cancel_current_operation(app); },
                [this] { tray.sync(); },
                app.context().version,
                [&app](roam::RoamMsg message) {
                  // The pet is looked up when a message is sent. With no pet at that moment the
                  // message is dropped and the account command is not disturbed.
                  if (auto pet = app_pet(app)) pet->send(std::move(message));
                }} {
    // The Google commands depend on the web service. Without one `google` stays empty, which
    // install_command_handlers reads as a reason to leave that group out.
    if (deps.web_service) {
      google.emplace(commands::account::GoogleCommandDeps{deps.runtime, deps.web_service, app.platform().opener,
                                                          [&app] { show_main_window(app); },
                                                          [&app](std::string_view event, std::string_view payload) {
                                                            return app.emit(std::string(event), std::string(payload));
                                                          },
                                                          deps.clock});
    }
  }

  // Declaration order is construction order here: the three adapters come before
  // settings_commands, which is built from them, and sounds comes before audio, whose callbacks
  // read it. Moving a member above one it borrows from would hand out an object whose lifetime has
  // not begun.
  AppShortcutRegistrar shortcuts;
  AppTraySync tray;
  AppMainWindowTheme window;
  commands::app::AppCommands app_commands;
  settings::SettingsCommands settings_commands;
  audio_feedback::SoundDeps sounds;
  commands::audio::AudioCommandDeps audio;
  commands::account::AccountDeps account;
  std::optional<commands::account::GoogleCommandDeps> google;
};

}  // namespace

void install_command_handlers(framework::App& app, CoreDeps& deps) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto dispatcher = app.state().try_get<bridge::Dispatcher>();
  // Tested before the manager check below, so an app without a dispatcher returns quietly even if
  // no recording manager was registered.
  if (!dispatcher) return;
  auto manager = app.state().try_get<managers::audio::AudioRecordingManager>();
  // Core initialisation created it, or start-up ended before reaching here.
  MIRN_CHECK(manager != nullptr);
  // The parts get the manager by reference, so its registration in the state container has to last
  // as long as the audio commands can run.
  auto parts = std::make_shared<CommandParts>(app, deps, *manager);
  // Handed over before the first group is installed: the local pointer ends with this function,
  // while handlers go on using the parts afterwards.
  app.state().manage(parts);

  commands::app::install_app_handlers(*dispatcher, parts->app_commands);
  // The reply is null whatever show_main_window did, so the page cannot read from it whether a
  // window came up.
  dispatcher->set(bridge::CommandId::show_main_window_command, [&app](bridge::Call call) {
    show_main_window(app);
    call.resolve_null();
  });
  // Without update checks the group is left out, and its commands then get the dispatcher's answer
  // for a command that has no handler.
  if (auto* checks = app_update_checks(app)) update_checks::install_update_handlers(*dispatcher, *checks);
  settings::install_settings_handlers(*dispatcher, parts->settings_commands);
  shortcut::install_handlers(*dispatcher, app_shortcuts(app, deps));
  // The same holds for dictation: a null context means the group is not installed, instead of
  // handlers that would have to test for it on every call.
  if (auto* ctx = dictation_context(app)) actions::install_dictation_handlers(*dispatcher, *ctx);
  commands::audio::install_audio_handlers(*dispatcher, parts->audio);
  commands::account::install_account_handlers(*dispatcher, parts->account);
  if (parts->google) commands::account::install_google_handlers(*dispatcher, *parts->google);
  install_history_commands(app, *dispatcher, settings_store(app), deps.run->queue);
  telemetry::install_handlers(*dispatcher, deps.run->telemetry);
  queue::install_commands(*dispatcher, deps.run->queue);
  // The display is passed as a function, so it is worked out when the overlay group asks for it
  // and not frozen at set-up. The capsule page on the next line is handled alike.
  overlay::install_commands(*dispatcher, settings_store(app), [&app] { return capsule_display(app); });
  overlay::install_state_command(*dispatcher, [&app] { return capsule_page(app); });
  ax::install_commands(app, *dispatcher);
  if (auto installed = secure_input_of(app)) secure_input::install_commands(app, *dispatcher, installed);
  install_local_data(app, *dispatcher, deps.clock);
  install_tray_commands(app, *dispatcher, deps);
  // The installer returns an object that would be destroyed at the end of this statement;
  // keep_for_run holds it until the run ends. The data export and roam extras below follow the
  // same pattern.
  keep_for_run(app, autostart::install_autostart_commands(app, *dispatcher, settings_store(app), app_emitter(app)));
  keep_for_run(app, data_export::install_data_export_commands(
                        app, *dispatcher, deps.clock,
                        [&rt = deps.runtime](std::function<void()> work) { return rt.spawn_blocking(std::move(work)); },
                        deps.web_service));
  buddy::install_commands(*dispatcher, settings_store(app));
  install_pet_commands(app, *dispatcher, deps.runtime, deps.web_service);
  // This callback drops what spawn_blocking returns, whereas the one given to the data export
  // passes it on.
  keep_for_run(app, roam::extras::install_commands(app, *dispatcher, [&rt = deps.runtime](std::function<void()> work) {
                 rt.spawn_blocking(std::move(work));
               }));
}

}  // namespace lib
