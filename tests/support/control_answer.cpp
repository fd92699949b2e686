/*
 * Sends a JSON request over the socket and blocks until a line with the same id comes back, so the
 * request must carry one.
 */
#include "support/control_answer.hpp"

namespace test_support {

nlohmann::json answer_to(LineClient& client, const nlohmann::json& request, std::vector<nlohmann::json>* seen) {
  client.send(request.dump());
  for (;;) {
    auto line = client.read_line();
    if (line.empty()) return nullptr;
    auto message = nlohmann::json::parse(line);
    if (message.contains("id") && message["id"] == request["id"]) return message;
    if (seen) seen->push_back(message);
  }
}

}  // namespace test_support
