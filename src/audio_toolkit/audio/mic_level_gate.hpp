#pragma once
// Spacing of the capsule's `mic-level` events: a set of levels passes only when more than
// 32 ms have gone by since the last one that passed, on the monotonic clock (a wall clock
// set back would silence the meter). One gate per process; the level callback is its
// only caller, on the capture worker thread.
#include <chrono>
#include <cstdint>
#include <optional>

#include "utils/clock.hpp"

namespace audio_toolkit::audio {

class MicLevelGate {
 public:
  static constexpr std::chrono::milliseconds MIN_SPACING{33};

  explicit MicLevelGate(const utils::Clock& clock) : clock_(clock) {}
  // True when this set may be emitted; the emitted instant is remembered.
  bool admit();

 private:
  const utils::Clock& clock_;
  std::optional<utils::Clock::Instant> last_;
};

}  // namespace audio_toolkit::audio
