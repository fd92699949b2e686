#pragma once
// Test builds: the control socket's operations on the simulated save panel.
//   save_dialog.answer {"path": "/abs/file.json"} | {"uri": "…"} | {"cancel": true}: the
//     answer of the next panel (without one a panel is dismissed at once);
//   save_dialog.requests → [{"suggested_name", "filters": [{"name", "extensions"}],
//     "parent"}] of every panel shown so far.
namespace platform::sim {
class SimSaveDialog;
}

namespace test_control {

class ControlSocket;

void add_save_dialog_ops(ControlSocket& socket, platform::sim::SimSaveDialog& dialog);

}  // namespace test_control
