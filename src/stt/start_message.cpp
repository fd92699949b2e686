#include "stt/start_message.hpp"

#include <nlohmann/json.hpp>

namespace stt {

StartMessage start_message(const api::SttSession& grant) {
  // Plain json keeps members in byte order, which is the order the service expects.
  nlohmann::json config = nlohmann::json::parse(grant.stt_config, nullptr, false);
  if (!config.is_object()) config = nlohmann::json::object();
  config["api_key"] = grant.api_key;
  return StartMessage{config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace stt
