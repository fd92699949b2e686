#pragma once
// Building the recorder's microphone stream: choosing a configuration for a device,
// remembering the last choice per device name, creating the capture ring and installing
// the real-time callbacks.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio_toolkit/audio/capture_error.hpp"
#include "audio_toolkit/audio/capture_ring.hpp"
#include "audio_toolkit/audio/capture_transport.hpp"
#include "platform/audio_host.hpp"

namespace audio_toolkit::audio {

// An input device as the recorder holds it: the host's id and whether it was reached as
// the system default.
struct InputDevice {
  platform::AudioDeviceId id = 0;
  bool is_default = false;
  bool operator==(const InputDevice&) const = default;
};

struct WarmConfigEntry {
  std::string device_name;  // never empty
  platform::StreamConfig config;
};

// The one-entry cache of the last working configuration, keyed by device name. Shared by
// the recorder, every worker set-up it starts and the warm watcher; the mutex is held only
// to read or replace the entry.
class WarmConfigCache {
 public:
  std::optional<WarmConfigEntry> get() const;
  void put(WarmConfigEntry entry);  // ignores an empty name
  void clear();

 private:
  mutable std::mutex mutex_;
  std::optional<WarmConfigEntry> entry_;
};

// The device's default rate; F32 preferred, then I16, then I32, then the first listed.
platform::PResult<platform::StreamConfig> choose_input_config(platform::AudioHost& host,
                                                                  platform::AudioDeviceId device);

// Fills the cache for the device (none: the current default input) without opening it.
// Errors: "No input device found", or the configuration choice's platform text.
[[nodiscard]] std::expected<void, std::string> warm_config(platform::AudioHost& host,
                                                           WarmConfigCache& cache,
                                                           std::optional<InputDevice> device);

// A built and playing stream; dropping it stops capture.
struct CaptureStream {
  std::unique_ptr<platform::InputStream> stream;
  std::uint32_t sample_rate = 0;
  RingConsumer ring;
};

struct StreamRequest {
  InputDevice device;
  std::optional<unsigned> selected_channel;  // 0-based; none = average every channel
  std::shared_ptr<CaptureTransportState> transport;
  std::shared_ptr<std::atomic<bool>> stream_failed;
};

// Error texts are what callers show: "Failed to fetch preferred config: {}", "Unsupported
// sample format: {}", "Failed to build input stream: {}", "Failed to start microphone
// stream: {}"; the code is the platform error's.
[[nodiscard]] std::expected<CaptureStream, CaptureError> start_input_stream(
    platform::AudioHost& host, WarmConfigCache& cache, const StreamRequest& request);

}  // namespace audio_toolkit::audio
