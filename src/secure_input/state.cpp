/*
 * Writes the status record as JSON text for the pages. Keys leave in the order they are assigned,
 * so moving a line in status_json() changes the text.
 */
#include "secure_input/state.hpp"

#include <nlohmann/json.hpp>

#include "json/write.hpp"

namespace secure_input {

// Both keys are written even when nothing is known, so a reader finds null and not a missing key.
void put_culprit(json::OrderedValue& out, const std::optional<std::int32_t>& pid,
                 const std::optional<std::string>& name) {
  out["culprit_pid"] = pid ? json::OrderedValue(*pid) : json::OrderedValue(nullptr);
  out["culprit_name"] = name ? json::OrderedValue(*name) : json::OrderedValue(nullptr);
}

std::string status_json(const SecureInputStatus& status) {
  json::OrderedValue out = json::OrderedValue::object();
  out["enabled"] = status.enabled;
  out["sustained"] = status.sustained;
  put_culprit(out, status.culprit_pid, status.culprit_name);
  out["fallback_active"] = status.fallback_active;
  out["covered_bindings"] = status.covered_bindings;
  out["degraded_bindings"] = status.degraded_bindings;
  out["uncovered_bindings"] = status.uncovered_bindings;
  out["recorder_blocked"] = status.recorder_blocked;
  return json::dump(out);
}

}  // namespace secure_input
