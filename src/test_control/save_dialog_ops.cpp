/*
 * Bridges JSON requests on the control socket to the simulated save dialog. One operation parses
 * its arguments and hands the dialog an answer; the other reads back the requests the dialog holds
 * and serialises them. Both handlers capture the dialog by reference, so it must stay alive for as
 * long as the socket can call them.
 */
#ifdef MIRN_TEST_HOOKS

#include "test_control/save_dialog_ops.hpp"

#include <nlohmann/json.hpp>

#include "test_control/control_socket.hpp"
#include "platform/sim/sim_save_dialog.hpp"

namespace test_control {
namespace {

using nlohmann::json;

utils::Result<std::string> answer(platform::sim::SimSaveDialog& dialog, const std::string& text) {
  auto args = json::parse(text, nullptr, false);
  // Parsing runs with exceptions off, so malformed text gives a discarded value that fails
  // is_object(). The size check refuses {"path": "/a", "cancel": true}, so a request can't carry
  // two answers.
  if (!args.is_object() || args.size() != 1) return utils::fail("args must be one of path, uri or cancel");
  if (args.contains("path") && args["path"].is_string()) {
    dialog.answer(platform::SavePath{args["path"].get<std::string>()});
  } else if (args.contains("uri") && args["uri"].is_string()) {
    dialog.answer(platform::SaveLocation{args["uri"].get<std::string>()});
  } else if (args.contains("cancel") && args["cancel"] == true) {
    dialog.answer(platform::SaveCancelled{});
  } else {
    return utils::fail("args must be one of path, uri or cancel");
  }
  return std::string("null");
}

std::string requests(const platform::sim::SimSaveDialog& dialog) {
  json out = json::array();
  for (const auto& request : dialog.requests()) {
    json filters = json::array();
    for (const auto& filter : request.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    out.push_back({{"suggested_name", request.suggested_name},
                   {"filters", filters},
                   {"parent", request.parent ? json(*request.parent) : json(nullptr)}});
  }
  // The replace handler substitutes U+FFFD for invalid UTF-8, on which dump would otherwise throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

void add_save_dialog_ops(ControlSocket& socket, platform::sim::SimSaveDialog& dialog) {
  socket.add_sim_op("save_dialog", "answer", [&dialog](const std::string& args) { return answer(dialog, args); });
  socket.add_sim_op("save_dialog", "requests",
                    [&dialog](const std::string&) -> utils::Result<std::string> { return requests(dialog); });
}

}  // namespace test_control

#endif
