#include "stt/start_message.hpp"

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace stt {

StartMessage start_message(const api::SttSession& grant) {
  // Plain values keep members in byte order, which is the order the service expects.
  auto parsed = json::parse(grant.stt_config);
  json::Value config = parsed && parsed->is_object() ? std::move(*parsed) : json::Value::object();
  config["api_key"] = grant.api_key;
  return StartMessage{json::dump(config)};
}

}  // namespace stt
