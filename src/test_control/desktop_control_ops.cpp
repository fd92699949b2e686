/*
 * Lets a control client act as the user of the simulated desktop and pasteboard, and read back
 * their state as JSON. Each operation that takes arguments parses and checks them first and
 * returns an error before touching the simulation, so a refused request changes nothing.
 * Operations that change something answer the JSON text `null`. The registered lambdas hold
 * references into the simulated platform, which must therefore outlive any call through the
 * socket.
 */
#ifdef MIRN_TEST_HOOKS

#include "test_control/desktop_control_ops.hpp"

#include <nlohmann/json.hpp>

#include "test_control/control_socket.hpp"
#include "platform/sim/sim_platform.hpp"

namespace test_control {

namespace {

using nlohmann::json;

// Invalid UTF-8 in a field or pasteboard text is replaced instead of making the dump throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Parsing here doesn't throw: malformed text yields a discarded value, which isn't an object
// either, so both cases get the same refusal.
utils::Result<json> object_args(const std::string& text) {
  auto value = json::parse(text, nullptr, false);
  if (!value.is_object()) return utils::fail("args must be an object");
  return value;
}

// A string member; `fallback` when missing, an error when of another type.
utils::Result<std::string> text_member(const json& args, const char* key, std::optional<std::string> fallback) {
  // This test must come first, since `[]` on a const JSON object may not be used with a missing
  // key.
  if (!args.contains(key)) {
    if (fallback) return *fallback;
    return utils::fail(std::string(key) + " is required");
  }
  if (!args[key].is_string()) return utils::fail(std::string(key) + " must be a string");
  return args[key].get<std::string>();
}

utils::Result<std::string> focus(platform::sim::SimDesktop& desktop, const std::string& a) {
  auto args = object_args(a);
  if (!args) return std::unexpected(args.error());
  auto bundle = text_member(*args, "bundle_id", std::nullopt);
  auto role = text_member(*args, "role", std::string("text"));
  auto value = text_member(*args, "value", std::string());
  if (!bundle) return std::unexpected(bundle.error());
  if (!role) return std::unexpected(role.error());
  if (!value) return std::unexpected(value.error());
  if (!args->contains("pid") || !(*args)["pid"].is_number_integer()) return utils::fail("pid must be an integer");
  const auto pid = (*args)["pid"].get<long long>();
  // Checked before the cast to int below, which could otherwise turn 4294967297 into pid 1. An
  // unsigned value too big for long long wraps negative and is refused here too.
  if (pid <= 0 || pid > 4'194'304) return utils::fail("pid out of range");
  platform::sim::SimFieldSpec spec{*bundle, static_cast<int>(pid), "AXTextField", "", *value};
  // "secure" keeps the role and changes only the subrole, "none" empties the role, and "text"
  // leaves the spec as built.
  if (*role == "secure") {
    spec.subrole = "AXSecureTextField";
  } else if (*role == "none") {
    spec.role.clear();
  } else if (*role != "text") {
    return utils::fail("role must be text, secure or none");
  }
  desktop.focus(spec);
  return "null";
}

}  // namespace

void add_desktop_control_ops(ControlSocket& socket, platform::sim::SimPlatform& sim) {
  auto& desktop = sim.desktop;
  auto& board = sim.pasteboard;
  socket.add_sim_op("desktop", "focus", [&desktop](const std::string& a) { return focus(desktop, a); });
  socket.add_sim_op("desktop", "field", [&desktop](const std::string&) -> utils::Result<std::string> {
    auto field = desktop.field();
    if (!field) return "null";
    // The subrole isn't reported, so this answer doesn't mark a field focused as "secure".
    return dump(json{{"bundle_id", field->bundle_id},
                     {"role", field->role},
                     {"value", field->value},
                     {"caret", field->caret}});
  });
  socket.add_sim_op("desktop", "type", [&desktop](const std::string& a) -> utils::Result<std::string> {
    auto args = object_args(a);
    if (!args) return std::unexpected(args.error());
    auto text = text_member(*args, "text", std::nullopt);
    if (!text) return std::unexpected(text.error());
    desktop.user_types(*text);
    return "null";
  });
  // Reads what the pasteboard holds without asking an owner for promised data, so that
  // looking never counts as an application reading a pasted transcript.
  socket.add_sim_op("pasteboard", "read", [&board](const std::string&) -> utils::Result<std::string> {
    json items = json::array();
    for (const auto& item : board.peek()) {
      // Items are flattened to one entry per type: an item with two types and another with one
      // give three entries.
      for (const auto& [type, data] : item.entries) items.push_back({{"type", type}, {"text", data}});
    }
    return dump(json{{"change_count", board.change_count()}, {"items", items}});
  });
  socket.add_sim_op("pasteboard", "write", [&board](const std::string& a) -> utils::Result<std::string> {
    auto args = object_args(a);
    if (!args) return std::unexpected(args.error());
    auto text = text_member(*args, "text", std::nullopt);
    if (!text) return std::unexpected(text.error());
    board.user_copy(*text);
    return "null";
  });
}

}  // namespace test_control

#endif
