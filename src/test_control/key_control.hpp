#pragma once
// Test builds: keyboard operations of the control socket.
namespace platform::sim {
class SimEventHub;
class SimShortcuts;
}  // namespace platform::sim

namespace test_control {

class ControlSocket;

// keys.press {"key":"option_right"} / keys.release {"key":…} → {"delivered":bool}; an
// unknown name rejects with the hotkey parser's message. The key reaches the event taps and
// the global shortcuts alike; "delivered" is false when either claimed it.
// keys.shortcuts → [{"key_code","modifiers"}]: the global shortcuts registered now.
void add_key_ops(ControlSocket& control, platform::sim::SimEventHub& hub, platform::sim::SimShortcuts& shortcuts);

}  // namespace test_control
