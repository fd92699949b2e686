/*
 * Implements the start-up interfaces for the running app and owns the access to its settings store
 * and update checks. The small classes mostly forward to the subsystem that does the work, using
 * objects found in the state container. AppSubsystems carries the run's CoreDeps and passes them
 * to the steps that set-up calls in order. The settings store is created on first request, whereas
 * the update checks exist only after mount_events_and_update_threads.
 */
#include "lib/startup_services.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "autostart/autostart.hpp"
#include "framework/app.hpp"
#include "framework/plugins.hpp"
#include "kv_store/store.hpp"
#include "lib/app_emitter.hpp"
#include "lib/command_handlers.hpp"
#include "lib/core_init.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/notify.hpp"
#include "lib/run_services.hpp"
#include "lib/secure_input_wiring.hpp"
#include "lib/tray_wiring.hpp"
#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "platform/null_audio_host.hpp"
#include "platform/paths.hpp"
#include "platform/procfs_lid.hpp"
#include "runtime/runtime.hpp"
#include "secure_input/install.hpp"
#include "settings/store.hpp"
#include "shortcut/policy.hpp"
#include "telemetry/run_marker.hpp"
#include "tray/tray.hpp"
#include "update_checks/install.hpp"
#include "update_checks/restart_marker.hpp"
#include "update_checks/update_checks.hpp"
#include "updater/updater_commands.hpp"
#include "utils/check.hpp"

namespace lib {

StartupServices& startup_services(framework::App& app) {
  auto services = app.state().try_get<StartupServices>();
  // Process entry registers them before the build.
  MIRN_CHECK(services != nullptr);
  // The reference stays valid after the local pointer goes, because the container holds its own
  // share.
  return *services;
}

namespace {

// The store, shared through the state container; its migration judges the stored
// dictation key with the shortcut subsystem's policy.
struct SettingsHolder {
  explicit SettingsHolder(kv_store::Registry& registry) : store(registry, &policy) {}
  // Declared before store: members are built in this order and destroyed in reverse, so the policy
  // pointer given to the store is valid for the store's whole life.
  shortcut::policy::Policy policy;
  settings::SettingsStore store;
};

// Copies the values, so start-up works on a snapshot that later settings changes do not alter.
StartupSettings startup_view(const settings::AppSettings& s) {
  StartupSettings view;
  view.theme = s.theme;
  view.log_level = s.log_level;
  view.debug_mode = s.debug_mode;
  view.overlay_style = s.overlay_style;
  view.onboarding_completed = s.onboarding_completed;
  view.start_hidden = s.start_hidden;
  view.show_tray_icon = s.show_tray_icon;
  return view;
}

class StoredStartupSettings final : public StartupSettingsSource {
 public:
  StartupSettings settings(framework::App& app) override { return startup_view(settings_store(app).get_settings()); }
};

class AppLaunchFacts final : public LaunchFacts {
 public:
  explicit AppLaunchFacts(utils::Clock& clock) : clock_(clock) {}

  bool autostart_on(framework::App& app) override {
    auto& p = app.platform();
    // Any state other than On, including one that is neither on nor plainly off, counts as false.
    return autostart::state({p.login_items, p.paths, p.opener}) == autostart::AutostartState::On;
  }

  bool update_restart_recent(framework::App& app) override {
    // The age is measured with the clock passed in, so a test can choose the time.
    return update_checks::update_restart_recent(app.platform().paths, clock_.wall_now());
  }

  void delete_update_restart_marker(framework::App& app) override {
    if (auto marker = update_checks::update_restart_marker_path(app.platform().paths)) {
      // The error_code form of remove does not throw, so a marker that cannot be deleted does not
      // stop start-up. A missing file is not an error either.
      std::error_code ignored;
      std::filesystem::remove(*marker, ignored);
    }
  }

 private:
  utils::Clock& clock_;
};

class AppSubsystems final : public SubsystemStart {
 public:
  explicit AppSubsystems(CoreDeps deps) : deps_(std::move(deps)) {}

  void mount_events_and_update_threads(framework::App& app) override {
    // A repeated call returns here, so the update checks and the updater commands are not
    // installed twice.
    if (app_update_checks(app)) return;
    auto checks =
        update_checks::install(app, {settings_store(app), app_emitter(app), deps_.clock, deps_.run->UPDATE_DOWNLOADED,
                                     [&app](std::optional<std::string> version) {
                                       // The tray runtime is looked up on each call, since it may
                                       // not exist yet; without one the version is dropped here.
                                       if (auto rt = tray_runtime(app)) tray::set_update_ready(*rt, std::move(version));
                                     },
                                     [&app] {
                                       auto rt = tray_runtime(app);
                                       // No tray runtime means not busy.
                                       return rt && tray::busy(*rt);
                                     },
                                     [&app](const std::string& body) { notify(app, body); }});
    // Copied, not moved: the updater's lambda below holds a share too, so the checks stay alive
    // for as long as that lambda does.
    app.state().manage(checks);
    // The pages' updater services, under the same lock as the checks.
    updater::install_app_commands(app, [checks] { return checks->is_update_checks_locked(); });
  }
  void create_coordinator(framework::App& app) override { start_transcription_coordinator(app, deps_); }
  utils::Result<void> initialize_core(framework::App& app) override { return initialize_core_logic(app, deps_); }
  void start_secure_input(framework::App& app) override {
    (void)app_secure_input(app, deps_);
    // The call above guarantees that the service exists, so this lookup can be dereferenced. The
    // shortcut subsystem may have created it earlier, in which case the same one is monitored.
    secure_input::start_monitor(app, secure_input_of(app)->service);
  }
  void install_commands(framework::App& app) override { install_command_handlers(app, deps_); }
  void remove_run_markers(framework::App&) override { telemetry::end_run(deps_.run->telemetry); }

 private:
  // Shared by the steps above, so they work with the same clock, runtime and run services.
  CoreDeps deps_;
};

class AppTray final : public TrayControl {
 public:
  // The lib:: prefix matters: the plain name would find this member and recurse without end.
  void tray_sync(framework::App& app) override { lib::tray_sync(app); }
  void tray_recreate(framework::App& app) override {
    // Before the tray exists there is nothing to recreate.
    if (auto rt = tray_runtime(app)) tray::recreate(*rt);
  }
};

class CapsulePlacement final : public OverlayPlacement {
 public:
  std::optional<platform::Point> overlay_position(framework::App& app, platform::Size size) override {
    auto display = capsule_display(app);
    // Without a display there is no position to compute; the caller must handle the empty result.
    if (!display) return std::nullopt;
    return display->position(size);
  }
};

}  // namespace

std::shared_ptr<StartupServices> default_startup_services() {
  // Without a platform set's audio host the app records from one without devices (every
  // dictation reports the missing microphone).
  static platform::NullAudioHost no_devices;
  // Static, like the audio host, because the services go on using both after this function has
  // returned.
  static platform::ProcfsLid lid;
  return default_startup_services(
      CoreDeps{utils::real_clock(), runtime::global(), no_devices, lid, services_on_process_runtime(), nullptr});
}

std::shared_ptr<StartupServices> default_startup_services(CoreDeps deps) {
  auto services = std::make_shared<StartupServices>();
  services->settings = std::make_shared<StoredStartupSettings>();
  services->launch = std::make_shared<AppLaunchFacts>(deps.clock);
  // Moves deps away, so the clock has to be taken from it on the line before.
  services->subsystems = std::make_shared<AppSubsystems>(std::move(deps));
  services->tray = std::make_shared<AppTray>();
  services->overlay = std::make_shared<CapsulePlacement>();
  return services;
}

settings::SettingsStore& settings_store(framework::App& app) {
  if (auto holder = app.state().try_get<SettingsHolder>()) return holder->store;
  auto* kv = app.plugin<framework::KeyValueStorePlugin>();
  // The store needs this plugin's registry, so a call before the plugin is registered fails the
  // check.
  MIRN_CHECK(kv != nullptr);
  // Two first callers may race; the container keeps the first holder for both.
  app.state().manage(std::make_shared<SettingsHolder>(kv->registry()));
  // Reads back the holder the container kept, which may be the one another thread made.
  return app.state().try_get<SettingsHolder>()->store;
}

update_checks::UpdateChecks* app_update_checks(framework::App& app) {
  // A plain pointer without ownership: it is valid only while the container keeps the checks.
  return app.state().try_get<update_checks::UpdateChecks>().get();
}

}  // namespace lib
