#ifdef MIRN_TEST_HOOKS

#include "test_control/pet_control_ops.hpp"

#include <nlohmann/json.hpp>

#include "platform/sim/sim_platform.hpp"
#include "test_control/control_socket.hpp"

namespace test_control {

namespace {

using nlohmann::json;

constexpr const char* PANEL = "recording_overlay";

}  // namespace

void add_pet_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim) {
  // The panel with what the pet sets on it: frame (y-up points), ordered in, level,
  // collection behaviour, sharing type, ignores mouse; null before the panel exists.
  socket.add_sim_op("pet", "panel", [&panels = sim.panels](const std::string&) -> utils::Result<std::string> {
    auto state = panels.state(PANEL);
    if (!state) return "null";
    const auto& f = state->frame;
    return json{{"frame", {{"x", f.origin.x}, {"y", f.origin.y}, {"width", f.size.width}, {"height", f.size.height}}},
                {"ordered_in", state->ordered_in},
                {"level", state->level},
                {"behaviour", state->collection_behaviour},
                {"sharing", static_cast<int>(state->sharing)},
                {"ignores_mouse", state->ignores_mouse}}
        .dump();
  });
  // {"x", "right"?}: a press in another application with the pointer at x (y-up points).
  socket.add_sim_op("pet", "press", [&sim](const std::string& a) -> utils::Result<std::string> {
    auto args = json::parse(a, nullptr, false);
    if (!args.is_object() || !args.contains("x") || !args["x"].is_number()) return utils::fail("x must be a number");
    platform::MousePress press{args.value("right", false), args["x"].get<double>()};
    // Presses reach the monitor on the main thread, as the window system delivers them.
    if (!sim.loop.post([&sim, press] { sim.pet.mouse.press(press); })) return utils::fail("the main loop is gone");
    return "null";
  });
  // {"on": bool}: a compositing manager starts or stops.
  socket.add_sim_op("pet", "compositing", [&sim](const std::string& a) -> utils::Result<std::string> {
    auto args = json::parse(a, nullptr, false);
    if (!args.is_object() || !args.contains("on") || !args["on"].is_boolean()) return utils::fail("on must be a bool");
    const bool on = args["on"].get<bool>();
    if (!sim.loop.post([&sim, on] { sim.pet.compositing.set_composited(on); })) return utils::fail("the main loop is gone");
    return "null";
  });
}

}  // namespace test_control

#endif
