#pragma once
// The input stream's real-time callbacks: the data function converts each block to f32,
// reduces every frame to one mono sample, writes what fits into the capture ring, counts
// the rest and acknowledges the worker's pause request; the error function only marks
// the stream failed. Neither locks, allocates, logs nor blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio_toolkit/audio/capture_ring.hpp"
#include "audio_toolkit/audio/capture_transport.hpp"
#include "platform/audio_host.hpp"

namespace audio_toolkit::audio {

struct InputCallbackState {
  bool use_channel = false;       // take one channel of each frame instead of the average
  unsigned channel_index = 0;     // 0-based, below `channels` when use_channel
  RingProducer producer;
  std::shared_ptr<CaptureTransportState> transport;
  unsigned channels = 1;          // interleaved channels per frame, ≥ 1
};

inline float sample_to_f32(std::int8_t s) { return static_cast<float>(s) / 128.0f; }
inline float sample_to_f32(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }
inline float sample_to_f32(std::int32_t s) {
  return static_cast<float>(static_cast<double>(s) / 2147483648.0);
}
inline float sample_to_f32(std::uint8_t s) { return (static_cast<float>(s) - 128.0f) / 128.0f; }
inline float sample_to_f32(float s) { return s; }

// One block of `sample_count` interleaved samples; null samples: a hole of that size,
// counted as dropped. Real-time thread only.
template <typename T>
void write_input_block(InputCallbackState& state, const T* samples, std::size_t sample_count);

// The data function for a stream of `format`; nullopt for a format the stream cannot
// carry (anything but I8, I16, I32, U8, F32).
std::optional<platform::InputDataFn> make_input_data_fn(platform::SampleFormat format,
                                                        InputCallbackState state);

platform::InputErrorFn make_input_error_fn(std::shared_ptr<std::atomic<bool>> stream_failed);

}  // namespace audio_toolkit::audio
