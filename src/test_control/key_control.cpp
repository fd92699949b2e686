// Test builds: the control socket's keys.press / keys.release, one physical key down or up
// on the simulated event hub, named as in shortcut text.
#ifdef MIRN_TEST_HOOKS

#include "test_control/key_control.hpp"

#include <nlohmann/json.hpp>

#include "test_control/control_socket.hpp"
#include "olvo_keys/physical_key.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_services.hpp"

namespace test_control {

namespace {

using json = nlohmann::json;

utils::Result<std::string> press_or_release(platform::sim::SimEventHub& hub, platform::sim::SimShortcuts& shortcuts,
                                            const std::string& args_json, bool press) {
  auto args = json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("key") || !args["key"].is_string()) {
    return utils::fail("key must be a string");
  }
  auto physical = olvo_keys::physical_key_from_str(args["key"].get<std::string>());
  if (!physical) return utils::fail(physical.error().message());
  platform::TapVerdict verdict;
  bool claimed = false;
  if (physical->kind == olvo_keys::PhysicalKey::Kind::Button) {
    verdict = press ? hub.press_button(physical->button) : hub.release_button(physical->button);
  } else {
    verdict = press ? hub.press_key(physical->key_code) : hub.release_key(physical->key_code);
    claimed = shortcuts.key_changed(physical->key_code, press, hub.combined_flags());
  }
  // Whether the frontmost application got it, or a tap or a global shortcut took it.
  return json{{"delivered", verdict == platform::TapVerdict::Pass && !claimed}}.dump();
}

}  // namespace

void add_key_ops(ControlSocket& control, platform::sim::SimEventHub& hub, platform::sim::SimShortcuts& shortcuts) {
  control.add_sim_op("keys", "press",
                     [&hub, &shortcuts](const std::string& args) { return press_or_release(hub, shortcuts, args, true); });
  control.add_sim_op("keys", "release", [&hub, &shortcuts](const std::string& args) {
    return press_or_release(hub, shortcuts, args, false);
  });
  // The global shortcuts held now, as {"key_code","modifiers"} in the event tap's codes.
  control.add_sim_op("keys", "shortcuts", [&shortcuts](const std::string&) -> utils::Result<std::string> {
    json held = json::array();
    for (const auto& hotkey : shortcuts.registered()) {
      held.push_back({{"key_code", hotkey.key_code}, {"modifiers", hotkey.modifiers}});
    }
    return held.dump();
  });
}

}  // namespace test_control

#endif
