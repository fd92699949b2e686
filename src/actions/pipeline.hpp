#pragma once
// What the dictation actions need of the dictation pipeline: starting it before the
// microphone opens, aborting it, handing a stopped recording to the stop task, and the
// Esc-undo run over a cancelled recording's samples.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/delivery.hpp"
#include "utils/clock.hpp"

namespace actions {

// Everything the stop task needs from the stop action.
struct StopRequest {
  std::string binding_id;
  std::uint64_t cancel_generation = 0;  // a cancel advances it
  std::string bundle_id_at_stop;
  utils::Clock::Instant key_up{};
  std::optional<std::string> bundle_id_at_start;
  std::shared_ptr<DestinationProbe> probe;  // absent when the start left none
  std::string destination_bundle_id;
};

class Pipeline {
 public:
  virtual ~Pipeline() = default;
  // Bundle id of the frontmost application, empty when unknown.
  virtual std::string frontmost_bundle_id() = 0;
  virtual void start(std::shared_ptr<delivery::CapturedDestination> destination, bool command_mode) = 0;
  virtual void abort_live() = 0;
  // Spawns the stop task on the runtime; does not wait for it.
  virtual void finish_recording(StopRequest request) = 0;
  // Spawns the Esc-undo transcription of kept samples (16 kHz mono).
  virtual void spawn_esc_undo(std::vector<float> samples, std::string bundle_id_at_cancel,
                              std::string bundle_id_now) = 0;
};

}  // namespace actions
