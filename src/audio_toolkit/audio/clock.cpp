/*
 * Hands out one process-wide clock that reads std::chrono::steady_clock, built on the first call
 * and shared by reference.
 */
#include "audio_toolkit/audio/clock.hpp"

namespace audio_toolkit::audio {

namespace {
class SteadyClock final : public MonotonicClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace

MonotonicClock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace audio_toolkit::audio
