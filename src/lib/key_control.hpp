#pragma once
// Test builds: keyboard operations of the control socket.
namespace platform::sim {
class SimEventHub;
}

namespace lib {

class ControlSocket;

// keys.press {"key":"option_right"} / keys.release {"key":…} → {"delivered":bool}; an
// unknown name rejects with the hotkey parser's message.
void add_key_ops(ControlSocket& control, platform::sim::SimEventHub& hub);

}  // namespace lib
