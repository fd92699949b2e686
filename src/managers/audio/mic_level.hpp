#pragma once
// The capsule's live meter: the recorder's level callback, which sends each set of band
// levels to the overlay as "mic-level" while the overlay is in use, at most one set per
// 33 ms of the monotonic clock.
#include <functional>
#include <span>
#include <string>

#include "audio_toolkit/audio/capture_worker.hpp"
#include "utils/clock.hpp"

namespace managers::audio {

inline constexpr const char* MIC_LEVEL_EVENT = "mic-level";
inline constexpr const char* MIC_LEVEL_WINDOW = "recording_overlay";

struct MicLevelTarget {
  // The capsule is switched on, or the running dictation came from the pet widget.
  std::function<bool()> overlay_in_use;
  // Sends the payload (a JSON array) as MIC_LEVEL_EVENT to MIC_LEVEL_WINDOW; a failure is
  // the sender's to ignore.
  std::function<void(const std::string& payload)> emit;
};

// The payload: one number per band, lowest band first; a non-finite level is null.
std::string mic_level_payload(std::span<const float> levels);

// The level callback handed to the recorder. Runs on the capture worker thread; the
// clock outlives it.
audio_toolkit::audio::LevelCallback emit_mic_level(const utils::Clock& clock, MicLevelTarget target);

}  // namespace managers::audio
