#pragma once
// Test builds: the control socket's operations on the pet's window facilities: the panel
// as the pet configured it (pet.panel), a mouse press elsewhere (pet.press) and the
// compositing manager (pet.compositing).
namespace platform::sim {
class SimPlatform;
}

namespace test_control {

class ControlSocket;

void add_pet_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim);

}  // namespace test_control
