/*
 * Writes event payloads as JSON text and passes them to the sink, whose result goes back to the
 * caller unchanged. The specific emitters fix an event's name and target and go through the two
 * general ones.
 */
#include "bridge/events.hpp"

#include <nlohmann/json.hpp>

#include "json/write.hpp"

namespace bridge {

utils::Result<void> emit_event(EventSink& sink, std::string_view name, const json::OrderedValue& payload) {
  return sink.emit(std::string(name), json::dump(payload));
}

utils::Result<void> emit_event_to(EventSink& sink, std::string_view label, std::string_view name,
                                  const json::OrderedValue& payload) {
  return sink.emit_to(std::string(label), std::string(name), json::dump(payload));
}

utils::Result<void> emit_check_for_updates(EventSink& sink) {
  // The nullptr becomes a JSON null, so the payload text is `null`.
  return emit_event(sink, "check-for-updates", nullptr);
}

utils::Result<void> emit_overlay_feature(EventSink& sink, std::string_view feature) {
  return emit_event_to(sink, OVERLAY_LABEL, "overlay-feature", std::string(feature));
}

utils::Result<void> emit_overlay_copy(EventSink& sink, const std::optional<std::pair<std::string, bool>>& copy) {
  // Stays null when there is no copy; a pair of "hi" and true becomes `["hi",true]`.
  json::OrderedValue payload = nullptr;
  if (copy) payload = json::OrderedValue::array({copy->first, copy->second});
  return emit_event_to(sink, OVERLAY_LABEL, "overlay-copy", payload);
}

}  // namespace bridge
