#pragma once
// Test builds: the control socket's operations on the simulated displays and the capsule's
// panel (screens.set, screens.pointer, panels.capsule).
namespace platform::sim {
class SimPlatform;
}

namespace test_control {

class ControlSocket;

void add_capsule_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim);

}  // namespace test_control
