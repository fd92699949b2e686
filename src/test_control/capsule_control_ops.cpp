/*
 * Lets a test arrange the simulated displays and pointer and read back where one panel ended up.
 * The two screens handlers parse their JSON text without exceptions, check the fields they need,
 * and change the simulated screens last, so a rejected request leaves them as they were. The panel
 * handler goes the other way and reports state as JSON. The handlers hold references into the
 * simulated platform, which must stay alive while they can be called.
 */
#ifdef MIRN_TEST_HOOKS

#include "test_control/capsule_control_ops.hpp"

#include <nlohmann/json.hpp>

#include "test_control/control_socket.hpp"
#include "platform/sim/sim_platform.hpp"

namespace test_control {

namespace {

using nlohmann::json;

constexpr const char* CAPSULE = "recording_overlay";

// Invalid UTF-8 in a string is replaced; the default error handler would throw from dump.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The fallback covers an absent key alone: "scale": null is present, so it fails as not a number.
utils::Result<double> number(const json& args, const char* key, std::optional<double> fallback = std::nullopt) {
  if (!args.contains(key)) {
    if (fallback) return *fallback;
    return utils::fail(std::string(key) + " is required");
  }
  if (!args[key].is_number()) return utils::fail(std::string(key) + " must be a number");
  return args[key].get<double>();
}

// {"x","y","width","height","scale"?}: a display in y-up points with a 25-point menu bar.
utils::Result<platform::Monitor> display(const json& d) {
  if (!d.is_object()) return utils::fail("each display must be an object");
  auto x = number(d, "x");
  auto y = number(d, "y");
  auto width = number(d, "width");
  auto height = number(d, "height");
  auto scale = number(d, "scale", 2.0);
  // Pointers avoid copying the results; the first failure in this order is the one reported.
  for (const auto* part : {&x, &y, &width, &height, &scale}) {
    if (!*part) return std::unexpected(part->error());
  }
  if (*width <= 0 || *height <= 0 || *scale <= 0) return utils::fail("sizes and scale must be positive");
  return platform::sim::SimScreens::display({*x, *y}, *width, *height, *scale);
}

utils::Result<std::string> set_screens(platform::sim::SimScreens& screens, const std::string& a) {
  auto args = json::parse(a, nullptr, false);
  if (!args.is_object() || !args.contains("displays") || !args["displays"].is_array()) {
    return utils::fail("displays must be an array");
  }
  std::vector<platform::Monitor> monitors;
  for (const auto& d : args["displays"]) {
    auto monitor = display(d);
    if (!monitor) return std::unexpected(monitor.error());
    monitors.push_back(*monitor);
  }
  // A missing "main" picks index 0, an explicit null means no main display, and with two displays
  // an index of 2 is refused.
  std::optional<std::size_t> main = 0;
  if (args.contains("main")) {
    if (args["main"].is_null()) {
      main.reset();
    } else if (!args["main"].is_number_unsigned() || args["main"].get<std::size_t>() >= monitors.size()) {
      return utils::fail("main must name one of the displays");
    } else {
      main = args["main"].get<std::size_t>();
    }
  }
  screens.set_monitors(std::move(monitors), main);
  return "null";
}

}  // namespace

void add_capsule_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim) {
  auto& screens = sim.screens;
  auto& panels = sim.panels;
  socket.add_sim_op("screens", "set", [&screens](const std::string& a) { return set_screens(screens, a); });
  // {"x","y"} in y-up points, or null: the pointer cannot be read.
  socket.add_sim_op("screens", "pointer", [&screens](const std::string& a) -> utils::Result<std::string> {
    // The text null and malformed text stay apart: the latter parses to a discarded value, which
    // is neither null nor an object, and is refused below.
    auto args = json::parse(a, nullptr, false);
    if (args.is_null()) {
      screens.set_pointer(std::nullopt);
      return "null";
    }
    if (!args.is_object()) return utils::fail("args must be an object or null");
    auto x = number(args, "x");
    auto y = number(args, "y");
    if (!x) return std::unexpected(x.error());
    if (!y) return std::unexpected(y.error());
    screens.set_pointer(platform::Point{*x, *y});
    return "null";
  });
  // The capsule's panel as the window system holds it: frame (y-up points), ordered in.
  socket.add_sim_op("panels", "capsule", [&panels](const std::string&) -> utils::Result<std::string> {
    auto state = panels.state(CAPSULE);
    // No state for the panel answers null, which a test can tell from a panel that exists but is
    // not ordered in.
    if (!state) return "null";
    const auto& f = state->frame;
    return dump(json{{"frame", {{"x", f.origin.x}, {"y", f.origin.y}, {"width", f.size.width}, {"height", f.size.height}}},
                     {"ordered_in", state->ordered_in},
                     {"level", state->level}});
  });
}

}  // namespace test_control

#endif
