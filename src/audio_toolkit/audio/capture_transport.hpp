#pragma once
// The atomics the capture worker shares with the real-time input callback.
#include <atomic>
#include <cstdint>

namespace audio_toolkit::audio {

struct CaptureTransportState {
  // Mono samples the callback had no room for since the worker last took the count.
  std::atomic<std::uint64_t> dropped{0};
  // Pause handshake: the worker clears `paused`, then sets `pause_requested`; the
  // callback finishes its current write before it sets `paused` and writes nothing while
  // both are set. Once the worker reads `paused` true, the ring holds everything the
  // callback will ever write for this pause.
  std::atomic<bool> pause_requested{false};
  std::atomic<bool> paused{false};
};

}  // namespace audio_toolkit::audio
