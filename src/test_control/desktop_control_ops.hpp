#pragma once
// Test builds: the control socket's operations on the simulated desktop and pasteboard
// (desktop.focus, desktop.field, desktop.type, pasteboard.read, pasteboard.write).
namespace platform::sim {
class SimPlatform;
}

namespace test_control {

class ControlSocket;

void add_desktop_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim);

}  // namespace test_control
