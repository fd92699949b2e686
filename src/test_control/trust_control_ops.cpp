/*
 * Lets a control-socket client set the simulated accessibility grant, secure input and process
 * results. The handlers parse JSON without exceptions, fail on a wrong argument before touching
 * the simulation, and answer the JSON text null on success. They hold sim by reference, so it must
 * outlive their use.
 */
#ifdef MIRN_TEST_HOOKS

#include "test_control/trust_control_ops.hpp"

#include <nlohmann/json.hpp>

#include "test_control/control_socket.hpp"
#include "platform/sim/sim_platform.hpp"

namespace test_control {

namespace {

// Accepts a JSON boolean and nothing looser: {"trusted": 1} and {"trusted": "true"} both fail with
// the key named in the message. Malformed JSON ends in the same error, because a discarded value
// is not an object.
utils::Result<bool> flag_arg(const std::string& args_json, const char* key) {
  auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains(key) || !args[key].is_boolean()) {
    return utils::fail(std::string(key) + " must be a boolean");
  }
  return args[key].get<bool>();
}

utils::Result<std::string> script_tool(platform::sim::SimProcessRunner& processes, const std::string& args_json) {
  auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    return utils::fail("path must be a string");
  }
  auto path = args["path"].get<std::string>();
  // Leaving stdout out and giving it a wrong type differ: the first scripts a missing tool, while
  // {"stdout": null} gets past this test and fails the type check below.
  if (!args.contains("stdout")) {
    processes.script_missing(path);
    return std::string("null");
  }
  if (!args["stdout"].is_string()) return utils::fail("stdout must be a string");
  processes.script(path, platform::ProcessOutput{args["stdout"].get<std::string>(), 0, std::nullopt});
  return std::string("null");
}

}  // namespace

void add_trust_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim) {
  socket.add_sim_op("permissions", "accessibility", [&sim](const std::string& a) -> utils::Result<std::string> {
    auto trusted = flag_arg(a, "trusted");
    if (!trusted) return std::unexpected(trusted.error());
    // One grant: the permission the pages and the watchdog read is the one delivery reads.
    sim.permissions.set_accessibility_trusted(*trusted);
    sim.desktop.set_trusted(*trusted);
    return std::string("null");
  });
  socket.add_sim_op("secure_input", "set", [&sim](const std::string& a) -> utils::Result<std::string> {
    auto enabled = flag_arg(a, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    sim.secure_input.set_enabled(*enabled);
    return std::string("null");
  });
  socket.add_sim_op("process", "script",
                    [&sim](const std::string& a) { return script_tool(sim.processes, a); });
}

}  // namespace test_control

#endif
