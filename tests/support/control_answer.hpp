#pragma once
// Requests to a running app's control socket, answered in order among the events it
// also sends.
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace test_support {

// Sends `request` and returns the answer carrying its id, or null when the app closed the
// socket first. Lines that arrive before the answer (events, channel frames) are appended
// to `seen` when given.
nlohmann::json answer_to(LineClient& client, const nlohmann::json& request,
                         std::vector<nlohmann::json>* seen = nullptr);

}  // namespace test_support
