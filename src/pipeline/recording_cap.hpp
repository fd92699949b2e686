#pragma once
// The per-recording limit of a live dictation: a countdown event 30 s before the limit
// (less when the limit is shorter), then the recording is marked capped and stopped
// through the transcription coordinator, which ends it like a key release. The limit
// comes from the session's grant and counts from the dictation's start.
#include <chrono>
#include <cstdint>
#include <functional>

#include "pipeline/live.hpp"
#include "runtime/async.hpp"
#include "utils/clock.hpp"
#include "utils/oneshot.hpp"

namespace bridge {
class EventSink;
}

namespace pipeline {

inline constexpr std::uint32_t DEFAULT_CAP_S = 600;
inline constexpr std::uint32_t CAP_WARNING_LEAD_S = 30;

struct CapDeps {
  bridge::EventSink* events = nullptr;  // "recording-limit-event"
  // Stops the recording through the coordinator when one is registered.
  std::function<void()> force_stop;
  utils::Clock* clock = nullptr;  // required: no clock is taken for granted
  LiveState* state = nullptr;  // the core's
};

// Waits for the limit on `cap_rx` (600 s when the sender goes without one). Every step
// after a wait first checks that generation `gen` is still the live dictation.
runtime::Task<void> cap_recording(CapDeps deps, std::uint64_t gen, utils::Clock::Instant started_at, Flag capped,
                                  utils::OneshotReceiver<std::uint32_t> cap_rx);

}  // namespace pipeline
