#pragma once
// Test builds: the control socket's operations on the simulated grant, secure keyboard
// entry and system tools:
//   permissions.accessibility {"trusted":bool}
//   secure_input.set {"enabled":bool}
//   process.script {"path":"/bin/ps","stdout":"…"} (without "stdout": the tool is missing)
namespace platform::sim {
class SimPlatform;
}

namespace test_control {

class ControlSocket;

void add_trust_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim);

}  // namespace test_control
