/*
 * Turns typed payloads into JSON objects and sends each through an event sink under the name and
 * target registered for its payload type. The public senders build the object, with enumerations
 * becoming wire words through the wire_name overloads, then pass it to emit_typed with their
 * type's name as text. That text is the key into typed_events(), so it must match the registered
 * spelling exactly; the compiler does not check it. Nothing is kept between calls, and the sink's
 * result goes back to the caller.
 */
#include "bridge/typed_events.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "bridge/command_spec.hpp"
#include "bridge/error_codes.hpp"
#include "logging/log.hpp"

namespace bridge {
namespace {

// Every payload type here is listed in commands.json; a missing one is a build-time
// mismatch that the catalogue test catches.
utils::Result<void> emit_typed(EventSink& sink, std::string_view type, const json::OrderedValue& payload) {
  // The first entry whose type matches settles the send; an empty target takes the call that names
  // none, a filled one is passed on beside the event name.
  for (const auto& event : typed_events()) {
    if (event.type != type) continue;
    if (event.target.empty()) return emit_event(sink, event.name, payload);
    return emit_event_to(sink, event.target, event.name, payload);
  }
  // Reached only when the whole list has no such type: nothing is sent, and the caller gets the
  // type's text with the error.
  LOG_ERROR("typed event {} is not registered", type);
  return utils::fail(UNREGISTERED_EVENT, std::string(type));
}

// The enumerator's number is the index, with no range check, so a table must list its words in
// declaration order and cover every enumerator. PetEdge::Top is 2 and picks "top"; a new
// enumerator needs its word at the same place.
template <typename E, std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, E value) {
  return names[static_cast<std::size_t>(value)];
}

json::OrderedValue history_entry(std::string_view action, const json::OrderedValue& entry) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["action"] = action;
  payload["entry"] = entry;
  return payload;
}

// For id 7 a deletion gives {"action":"deleted","id":7}, where an addition carries the row under
// "entry" instead.
json::OrderedValue history_id(std::string_view action, std::int64_t id) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["action"] = action;
  payload["id"] = id;
  return payload;
}

}  // namespace

std::string_view wire_name(StreamWorkKind kind) {
  static constexpr std::array<std::string_view, 2> NAMES{"transcribing", "polishing"};
  return pick(NAMES, kind);
}

std::string_view wire_name(PetPose pose) {
  // Has to follow the order of PetPose, which is declared in another header; a pose added there
  // needs both a larger size and a word here.
  static constexpr std::array<std::string_view, 16> NAMES{"sit",   "wait",    "walk",   "sleep",    "flag",  "nod",
                                                          "play",  "petting", "feed",   "highfive", "dance", "fidget",
                                                          "cheer", "hello",   "rarest", "wake"};
  return pick(NAMES, pose);
}

std::string_view wire_name(PetFlag flag) {
  static constexpr std::array<std::string_view, 2> NAMES{"done", "needs_you"};
  return pick(NAMES, flag);
}

std::string_view wire_name(PetEdge edge) {
  static constexpr std::array<std::string_view, 4> NAMES{"bottom", "right", "top", "left"};
  return pick(NAMES, edge);
}

utils::Result<void> StreamPhaseEvent::emit(EventSink& sink, StreamWorkKind kind) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["phase"] = "working";
  payload["kind"] = wire_name(kind);
  return emit_typed(sink, "StreamPhaseEvent", payload);
}

utils::Result<void> RecordingLimitEvent::emit(EventSink& sink, std::uint32_t remaining_s) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["remaining_s"] = remaining_s;
  return emit_typed(sink, "RecordingLimitEvent", payload);
}

utils::Result<void> HistoryUpdatePayload::added(EventSink& sink, const json::OrderedValue& entry) {
  return emit_typed(sink, "HistoryUpdatePayload", history_entry("added", entry));
}

utils::Result<void> HistoryUpdatePayload::updated(EventSink& sink, const json::OrderedValue& entry) {
  return emit_typed(sink, "HistoryUpdatePayload", history_entry("updated", entry));
}

utils::Result<void> HistoryUpdatePayload::deleted(EventSink& sink, std::int64_t id) {
  return emit_typed(sink, "HistoryUpdatePayload", history_id("deleted", id));
}

utils::Result<void> HistoryUpdatePayload::toggled(EventSink& sink, std::int64_t id) {
  return emit_typed(sink, "HistoryUpdatePayload", history_id("toggled", id));
}

utils::Result<void> AxStateEvent::emit(EventSink& sink, bool trusted) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["trusted"] = trusted;
  return emit_typed(sink, "AxStateEvent", payload);
}

utils::Result<void> StreamTextEvent::emit(EventSink& sink, const std::string& committed, const std::string& tentative) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["committed"] = committed;
  payload["tentative"] = tentative;
  return emit_typed(sink, "StreamTextEvent", payload);
}

utils::Result<void> RetryQueueEvent::emit(EventSink& sink, const json::OrderedValue& items) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["items"] = items;
  return emit_typed(sink, "RetryQueueEvent", payload);
}

utils::Result<void> PetRoamStatus::emit(EventSink& sink, const json::OrderedValue& status) {
  return emit_typed(sink, "PetRoamStatus", status);
}

utils::Result<void> PetRoamRender::emit(EventSink& sink, const PetRoamRender& frame) {
  json::OrderedValue p = json::OrderedValue::object();
  p["visible"] = frame.visible;
  p["pose"] = wire_name(frame.pose);
  p["seq"] = frame.seq;
  p["flip"] = frame.flip;
  // Both branches are wrapped so that the conditional has one type. An unset flag is written as
  // null rather than left out, so the keys of a frame do not vary; bubble follows the same rule.
  p["flag"] = frame.flag ? json::OrderedValue(wire_name(*frame.flag)) : json::OrderedValue(nullptr);
  p["calm"] = frame.calm;
  p["heart"] = frame.heart;
  p["cell"] = frame.cell;
  p["hop"] = frame.hop;
  p["size"] = frame.size;
  p["edge"] = wire_name(frame.edge);
  // A braced list of pairs that begin with strings becomes a JSON object,
  // {"right":false,"top":false} for a default corner.
  p["corner"] = json::OrderedValue{{"right", frame.corner.right}, {"top", frame.corner.top}};
  p["character"] = frame.character;
  p["style"] = frame.style;
  p["aura"] = frame.aura;
  p["bubble"] =
      frame.bubble ? json::OrderedValue{{"w", frame.bubble->w}, {"h", frame.bubble->h}} : json::OrderedValue(nullptr);
  p["shuffle"] = frame.shuffle;
  p["step_ms"] = frame.step_ms;
  return emit_typed(sink, "PetRoamRender", p);
}

}  // namespace bridge
