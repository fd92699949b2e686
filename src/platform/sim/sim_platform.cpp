/*
 * Gathers the simulated parts into the Facilities handed to the application, and clears their logs
 * between test steps.
 */
#include "platform/sim/sim_platform.hpp"

namespace platform::sim {

SimPlatform::SimPlatform(std::optional<std::filesystem::path> home, std::filesystem::path executable)
    : paths(std::move(home), std::move(executable)) {}

// The arguments are positional, so their order must match Facilities. The processes object is
// passed twice, once directly and once by address.
Facilities SimPlatform::facilities() {
  return Facilities{loop,
                    windows,
                    panels,
                    screens,
                    tray,
                    notifications,
                    opener,
                    clipboard,
                    permissions,
                    login_items,
                    idle,
                    power,
                    shortcuts,
                    event_hub,
                    paths,
                    desktop.facilities(),
                    secure_input,
                    processes,
                    save_dialog,
                    &processes,
                    pet.facilities(),
                    audio,
                    lid,
                    keychain,
                    identity,
                    reachability};
}

// Clears only what was logged. Scripted values and live state, such as panels, stay, so a test can
// set up first and then check just what follows.
void SimPlatform::forget_logs() {
  recorder.forget_calls();
  windows.forget_emitted();
  event_hub.forget_delivered();
  desktop.clear_key_log();
  desktop.forget_submits();
  reachability.forget_probes();
}

}  // namespace platform::sim
