#pragma once
// What process entry and the set-up step call in other subsystems, one small interface
// per concern. Tests replace single parts and keep the rest.
#include <memory>
#include <optional>

#include "platform/geometry.hpp"
#include "settings/enums.hpp"
#include "utils/error.hpp"

namespace framework {
class App;
}
namespace settings {
class SettingsStore;
}
namespace update_checks {
class UpdateChecks;
}

namespace lib {

// The settings start-up reads.
struct StartupSettings {
  settings::Theme theme = settings::Theme::System;
  settings::LogLevel log_level = settings::LogLevel::Debug;
  bool debug_mode = false;
  settings::OverlayStyle overlay_style = settings::OverlayStyle::Live;
  bool onboarding_completed = false;
  bool start_hidden = false;
  bool show_tray_icon = true;
};

// settings::get_settings, as start-up reads it.
class StartupSettingsSource {
 public:
  virtual ~StartupSettingsSource() = default;
  virtual StartupSettings settings(framework::App& app) = 0;
};

// How this launch came about: the quiet-start facts.
class LaunchFacts {
 public:
  virtual ~LaunchFacts() = default;
  // autostart::state is "on"
  virtual bool autostart_on(framework::App& app) = 0;
  // The update-restart marker exists and is at most 300 s old; and its deletion.
  virtual bool update_restart_recent(framework::App& app) = 0;
  virtual void delete_update_restart_marker(framework::App& app) = 0;
};

// The subsystems the set-up step starts, in its order, and the Exit clean-up.
class SubsystemStart {
 public:
  virtual ~SubsystemStart() = default;
  // Set-up steps 1–3: typed events, update ticker, restart watcher.
  virtual void mount_events_and_update_threads(framework::App& app) = 0;
  // TranscriptionCoordinator::new, registered in the state container.
  virtual void create_coordinator(framework::App& app) = 0;
  // initialize_core_logic; an error stops start-up with status 101.
  [[nodiscard]] virtual utils::Result<void> initialize_core(framework::App& app) = 0;
  // Registers a fresh SecureInputState and starts its monitor.
  virtual void start_secure_input(framework::App& app) = 0;
  // Every command group that is built joins the dispatch (install_command_handlers).
  virtual void install_commands(framework::App& app) = 0;
  // The Exit run event's marker clean-up: the pet's live marker and telemetry.running.
  virtual void remove_run_markers(framework::App& app) = 0;
};

// tray::sync and tray::recreate.
class TrayControl {
 public:
  virtual ~TrayControl() = default;
  virtual void tray_sync(framework::App& app) = 0;
  virtual void tray_recreate(framework::App& app) = 0;
};

// overlay::position for a capsule of this size.
class OverlayPlacement {
 public:
  virtual ~OverlayPlacement() = default;
  virtual std::optional<platform::Point> overlay_position(framework::App& app, platform::Size size) = 0;
};

// The parts of one run; none is null. Shared: a test may keep a part it scripts.
struct StartupServices {
  std::shared_ptr<StartupSettingsSource> settings;
  std::shared_ptr<LaunchFacts> launch;
  std::shared_ptr<SubsystemStart> subsystems;
  std::shared_ptr<TrayControl> tray;
  std::shared_ptr<OverlayPlacement> overlay;
};

// The services registered in the app's state container (process entry puts them there
// before the build).
StartupServices& startup_services(framework::App& app);

struct CoreDeps;

// The services of the running app; core initialisation, the coordinator, the update
// threads and the commands run on `deps` (default: the real clock, the process runtime,
// an audio host without devices).
std::shared_ptr<StartupServices> default_startup_services();
std::shared_ptr<StartupServices> default_startup_services(CoreDeps deps);

// The settings store of the app, created on first use over the key-value store plugin's
// registry and registered in the state container. Any thread, after the build.
settings::SettingsStore& settings_store(framework::App& app);

// The update checks the set-up step started, registered in the state container; null
// before. Any thread.
update_checks::UpdateChecks* app_update_checks(framework::App& app);

}  // namespace lib
