#pragma once
// What process entry and the set-up step call in other subsystems, behind one small
// interface. Parts whose subsystem is not in the app yet are stand-ins that do the least
// it promises, so that start-up runs end to end; each subsystem replaces its part as it
// lands.
#include <atomic>
#include <memory>
#include <optional>

#include "platform/geometry.hpp"
#include "utils/error.hpp"

namespace framework {
class App;
}
namespace settings {
class SettingsStore;
}

namespace lib {

// The settings start-up reads, numbered as the stored enumerations are.
struct StartupSettings {
  int theme = 0;      // system 0, light 1, dark 2
  int log_level = 1;  // trace 0, debug 1, info 2, warn 3, error 4
  bool debug_mode = false;
  int overlay_style = 2;  // none 0, minimal 1, live 2
  bool onboarding_completed = false;
  bool start_hidden = false;
  bool show_tray_icon = true;
};

class StartupServices {
 public:
  virtual ~StartupServices() = default;
  // settings::get_settings
  virtual StartupSettings settings(framework::App& app) = 0;
  // autostart::state is "on"
  virtual bool autostart_on(framework::App& app) = 0;
  // The update-restart marker exists and is at most 300 s old; and its deletion.
  virtual bool update_restart_recent(framework::App& app) = 0;
  virtual void delete_update_restart_marker(framework::App& app) = 0;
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
  // tray::sync and tray::recreate.
  virtual void tray_sync(framework::App& app) = 0;
  virtual void tray_recreate(framework::App& app) = 0;
  // overlay::position for a capsule of this size.
  virtual std::optional<platform::Point> overlay_position(framework::App& app, platform::Size size) = 0;
  // The Exit run event's marker clean-up: the pet's live marker and telemetry.running.
  virtual void remove_run_markers(framework::App& app) = 0;
};

// The services registered in the app's state container (process entry puts them there
// before the build).
StartupServices& startup_services(framework::App& app);

struct CoreDeps;

// The services of the running app; core initialisation, the coordinator, the update
// threads and the commands run on `deps` (default: the real clock, the process runtime,
// an audio host without devices).
std::unique_ptr<StartupServices> default_startup_services();
std::unique_ptr<StartupServices> default_startup_services(CoreDeps deps);

// The settings store of the app, created on first use over the key-value store plugin's
// registry and registered in the state container. Any thread, after the build.
settings::SettingsStore& settings_store(framework::App& app);

// overlay::ENABLED: gates the capsule's level meter, ready event and done card.
extern std::atomic<bool> OVERLAY_ENABLED;

}  // namespace lib
