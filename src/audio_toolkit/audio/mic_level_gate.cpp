/*
 * Rate-limits level sets, measuring from the last admitted one, so refused calls never delay the
 * next.
 */
#include "audio_toolkit/audio/mic_level_gate.hpp"

namespace audio_toolkit::audio {

bool MicLevelGate::admit() {
  const auto now = clock_.now();
  if (last_ && std::chrono::floor<std::chrono::milliseconds>(now - *last_) < MIN_SPACING) {
    return false;
  }
  last_ = now;
  return true;
}

}  // namespace audio_toolkit::audio
