#pragma once
// The eight typed events: each payload type's name in kebab case is its event name, and
// its target is fixed in commands.json (the pages' generated `events` registry comes
// from the same list). Payloads are written with their fields in declaration order.
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/events.hpp"
#include "bridge/pet_pose.hpp"
#include "json/value.hpp"
#include "utils/error.hpp"

namespace bridge {

enum class StreamWorkKind { Transcribing, Polishing };

// "stream-phase-event" {phase, kind}; every sender reports work under way.
struct StreamPhaseEvent {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, StreamWorkKind kind);
};

// "recording-limit-event" {remaining_s}: whole seconds before the recording cap.
struct RecordingLimitEvent {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, std::uint32_t remaining_s);
};

// "history-update-payload", tagged by `action`: the whole row for an addition or an
// update, only the id for a deletion or a saved-flag toggle.
struct HistoryUpdatePayload {
  [[nodiscard]] static utils::Result<void> added(EventSink& sink, const json::OrderedValue& entry);
  [[nodiscard]] static utils::Result<void> updated(EventSink& sink, const json::OrderedValue& entry);
  [[nodiscard]] static utils::Result<void> deleted(EventSink& sink, std::int64_t id);
  [[nodiscard]] static utils::Result<void> toggled(EventSink& sink, std::int64_t id);
};

// "ax-state-event" {trusted}.
struct AxStateEvent {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, bool trusted);
};

// "stream-text-event" {committed, tentative}.
struct StreamTextEvent {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, const std::string& committed,
                                                const std::string& tentative);
};

// "retry-queue-event" {items}: the queue's items as their owner writes them.
struct RetryQueueEvent {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, const json::OrderedValue& items);
};

// "pet-roam-status" to the main window: the record as the pet writes it.
struct PetRoamStatus {
  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, const json::OrderedValue& status);
};

enum class PetFlag { Done, NeedsYou };
enum class PetEdge { Bottom, Right, Top, Left };

struct PetCorner {
  bool right = false;
  bool top = false;
};

struct PetBubble {
  std::uint32_t w = 0;  // points
  std::uint32_t h = 0;
};

// "pet-roam-render" to the overlay: one frame of the roaming pet.
struct PetRoamRender {
  bool visible = false;
  PetPose pose = PetPose::Sit;
  std::uint32_t seq = 0;
  bool flip = false;
  std::optional<PetFlag> flag;
  bool calm = false;
  bool heart = false;
  std::uint32_t cell = 0;  // points per sprite pixel
  std::uint32_t hop = 0;   // points
  std::uint32_t size = 0;  // cells
  PetEdge edge = PetEdge::Bottom;
  PetCorner corner;
  std::string character;
  std::string style;
  std::uint8_t aura = 0;  // 0 to 3
  std::optional<PetBubble> bubble;
  bool shuffle = false;
  std::uint32_t step_ms = 0;

  [[nodiscard]] static utils::Result<void> emit(EventSink& sink, const PetRoamRender& frame);
};

// Wire words of the payload enumerations.
std::string_view wire_name(StreamWorkKind kind);
std::string_view wire_name(PetFlag flag);
std::string_view wire_name(PetEdge edge);

}  // namespace bridge
