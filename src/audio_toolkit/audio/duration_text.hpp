#pragma once
// Durations in the debug notation the capture logs use: "12.5ms", "2s", "830µs", "0ns".
#include <chrono>
#include <string>

namespace audio_toolkit::audio {

std::string duration_text(std::chrono::nanoseconds d);

}  // namespace audio_toolkit::audio
