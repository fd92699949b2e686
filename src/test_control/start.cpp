/*
 * Opens the control socket at the path taken from the environment and equips it for the platform
 * in use. Both entry points share one helper; the simulated one then registers the facility
 * operations, while the desktop one passes no simulated platform and installs a page script
 * instead. A null result means there is no socket, so callers must check before using it.
 */
#ifdef MIRN_TEST_HOOKS

#include "test_control/start.hpp"

#include <cstdlib>

#include "logging/log.hpp"
#include "platform/sim/sim_platform.hpp"
#include "test_control/audio_control_ops.hpp"
#include "test_control/capsule_control_ops.hpp"
#include "test_control/pet_control_ops.hpp"
#include "test_control/desktop_control_ops.hpp"
#include "test_control/key_control.hpp"
#include "test_control/save_dialog_ops.hpp"
#include "test_control/trust_control_ops.hpp"

namespace test_control {

namespace {

std::unique_ptr<ControlSocket> start_at_env_path(framework::App& app, platform::sim::SimPlatform* sim) {
  const char* path = std::getenv("MIRN_SIM_CONTROL");
  // An empty value counts as unset and gives null without an error in the log.
  if (!path || !*path) return nullptr;
  auto control = ControlSocket::start(path, app, sim);
  if (!control) {
    LOG_ERROR("control socket unavailable: {}", control.error().detail);
    return nullptr;
  }
  return std::move(*control);
}

}  // namespace

std::unique_ptr<ControlSocket> start_sim_control(framework::App& app, platform::sim::SimPlatform& sim,
                                                 platform::sim::SimAudioHost& audio,
                                                 platform::sim::SimReachability& network) {
  auto control = start_at_env_path(app, &sim);
  if (!control) return nullptr;
  add_key_ops(*control, sim.event_hub, sim.shortcuts);
  add_desktop_control_ops(*control, sim);
  add_audio_control_ops(*control, audio, network);
  add_capsule_control_ops(*control, sim);
  add_pet_control_ops(*control, sim);
  // The trust and save dialog operations keep references into sim, so it must outlive their use by
  // the socket.
  add_trust_control_ops(*control, sim);
  add_save_dialog_ops(*control, sim.save_dialog);
  return control;
}

std::unique_ptr<ControlSocket> start_desktop_control(framework::App& app, ControlSocket::PageScript page_script) {
  auto control = start_at_env_path(app, nullptr);
  if (control) control->set_page_script(std::move(page_script));
  return control;
}

}  // namespace test_control

#endif
