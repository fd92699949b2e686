#pragma once
// The messages the coordinator thread receives and the decisions its key rules take.
#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "settings/enums.hpp"
#include "utils/clock.hpp"

namespace transcription_coordinator {

using Instant = utils::Clock::Instant;
using Duration = utils::Clock::Duration;

// A press or release of a dictation binding.
struct Input {
  std::string binding_id;
  std::string shortcut;  // text of the shortcut that fired
  Duration hold_threshold{};
  bool pressed = false;
  bool from_widget = false;
  settings::ShortcutActivation activation = settings::ShortcutActivation::HoldOrToggle;
  Instant at{};  // when the key event happened
};

struct StartFromWidget {};
struct NotifyCancel {
  bool was_recording = false;
};
struct ProcessingFinished {};
struct ForceStop {
  Instant at{};
};

using Command = std::variant<Input, StartFromWidget, NotifyCancel, ProcessingFinished, ForceStop>;

enum class StageKind { Idle, Recording, Processing };

struct Stage {
  StageKind kind = StageKind::Idle;
  std::string binding_id;  // the recording's binding while Recording
  bool operator==(const Stage&) const = default;
};

struct NoDecision {
  bool operator==(const NoDecision&) const = default;
};
struct Start {
  std::string binding_id;
  std::string shortcut;
  bool operator==(const Start&) const = default;
};
struct Stop {
  std::string binding_id;
  std::string shortcut;
  Instant released_at{};
  bool operator==(const Stop&) const = default;
};
struct Cancel {
  bool operator==(const Cancel&) const = default;
};

using Decision = std::variant<NoDecision, Start, Stop, Cancel>;

}  // namespace transcription_coordinator
