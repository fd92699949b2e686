#pragma once
// Test builds only: the control socket the assembly starts once the app is built, at
// MIRN_SIM_CONTROL when that is set, with every operation of the chosen platform set.
#include <memory>

#include "test_control/control_socket.hpp"

namespace platform::sim {
class SimAudioHost;
class SimPlatform;
class SimReachability;
}  // namespace platform::sim

namespace test_control {

// On the simulated platform: the shell's requests plus every simulated facility's
// operations. Null when MIRN_SIM_CONTROL is unset or the socket cannot be made (logged).
std::unique_ptr<ControlSocket> start_sim_control(framework::App& app, platform::sim::SimPlatform& sim,
                                                 platform::sim::SimAudioHost& audio,
                                                 platform::sim::SimReachability& network);

// On the Linux desktop: the shell's requests (invoke, subscribe, window state) and page
// scripts run by `page_script`.
std::unique_ptr<ControlSocket> start_desktop_control(framework::App& app, ControlSocket::PageScript page_script);

}  // namespace test_control
