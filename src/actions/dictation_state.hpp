#pragma once
// Process-wide flags and slots set when a dictation starts and read by later stages.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/delivery.hpp"
#include "utils/clock.hpp"

namespace actions {

// The running dictation is the onboarding's in-window try (shortcut text "in-app").
extern std::atomic<bool> IN_APP_TRY;
// The running dictation was started by the `command` binding.
extern std::atomic<bool> COMMAND_MODE;
// Advanced at each dictation start: destinations and paste steps of earlier dictations
// stop counting.
extern std::atomic<std::uint64_t> DELIVERY_GEN;

// The destination probe handed from a dictation's start to its stop.
struct AxProbe {
  std::string bundle_id;
  std::shared_ptr<DestinationProbe> probe;
};

class AxProbeSlot {
 public:
  void put(AxProbe probe);
  std::optional<AxProbe> take();

 private:
  std::mutex mutex_;
  std::optional<AxProbe> slot_;
};

extern AxProbeSlot AX_PROBE;

// The last cancelled dictation's audio, kept for paste-last.
struct CancelledRecording {
  std::vector<float> samples;  // 16 kHz mono
  utils::Clock::Instant kept_at{};
  std::string bundle_id;
};

inline constexpr std::chrono::seconds CANCELLED_VALID_FOR{15};

class CancelledSlot {
 public:
  // Replaces the content (none empties it).
  void replace(std::optional<CancelledRecording> record);
  // Empties the slot only while it still holds the record kept at `kept_at`.
  void expire(utils::Clock::Instant kept_at);
  // Takes the record out; one older than 15 s at `now` is dropped (a clock that stepped
  // back counts as valid).
  std::optional<CancelledRecording> take_valid(utils::Clock::Instant now);

 private:
  std::mutex mutex_;
  std::optional<CancelledRecording> slot_;
};

extern CancelledSlot CANCELLED;

}  // namespace actions
