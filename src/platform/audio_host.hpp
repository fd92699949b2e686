#pragma once
// The audio host: device lists, default devices, input streams with real-time callbacks,
// blocking playback and output mute. The simulated host and the libpulse host implement
// it; nothing here names an OS type.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_error.hpp"
#include "platform/subscription.hpp"

namespace platform {

// Sample formats in the order the platform reports them; the names are what logs print.
enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);  // "I8", "F32", …

// Error codes of the audio host; the detail is the audio server's own wording. Callers
// branch on the code only, never on the detail.
inline constexpr std::string_view AUDIO_DEVICE_GONE = "device_gone";  // the device has vanished
inline constexpr std::string_view AUDIO_NOT_FOUND = "not_found";      // no such device, or no default
inline constexpr std::string_view AUDIO_UNSUPPORTED = "unsupported";  // cannot do what was asked
inline constexpr std::string_view AUDIO_PERMISSION_DENIED = "permission_denied";  // access refused
inline constexpr std::string_view AUDIO_BUSY = "busy";                // the device is held elsewhere
inline constexpr std::string_view AUDIO_SERVER_DOWN = "server_down";  // the sound server is unreachable
inline constexpr std::string_view AUDIO_BACKEND = "backend";          // anything else the server reports

// What a running stream reports through its error callback.
enum class StreamFault : std::uint8_t { DeviceGone, Backend };

// Process-unique while the host lives; a device that disappears and comes back may get
// a new id.
using AudioDeviceId = std::uint32_t;

// Four-character codes as big-endian numbers ('imic' = 0x696d6963).
constexpr std::uint32_t four_cc(const char (&c)[5]) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

struct AudioDeviceInfo {
  AudioDeviceId id;
  std::string name;                          // what users see and settings store
  std::uint32_t transport = 0;               // transport type code; 0 = unknown
  std::optional<std::uint32_t> data_source;  // input data source code, when readable
  bool operator==(const AudioDeviceInfo&) const = default;
};

struct BufferSizeRange {
  std::uint32_t min_frames;
  std::uint32_t max_frames;
  bool operator==(const BufferSizeRange&) const = default;
};

struct StreamConfig {
  std::optional<BufferSizeRange> buffer_size;  // none: the platform reported no range
  std::uint32_t sample_rate;
  std::uint16_t channels;
  SampleFormat sample_format;
  bool operator==(const StreamConfig&) const = default;
};

struct StreamConfigRange {
  std::optional<BufferSizeRange> buffer_size;
  std::uint32_t min_sample_rate;
  std::uint32_t max_sample_rate;
  std::uint16_t channels;
  SampleFormat sample_format;
  bool operator==(const StreamConfigRange&) const = default;
};

// Called on the host's real-time thread with `sample_count` interleaved samples of the
// stream's format, aligned for that type. Must not lock, allocate, log or block.
// `samples` null: the server lost that many samples here (a hole in the stream); they
// count as dropped audio.
using InputDataFn = std::function<void(const void* samples, std::size_t sample_count)>;
// Called on a host thread (possibly the real-time one) for every stream error, including
// the loss of the device. Must only store into atomics.
using InputErrorFn = std::function<void(StreamFault fault)>;

// A built input stream, paused until play(). Destroying it stops the callbacks: once the
// destructor returns neither callback runs again.
class InputStream {
 public:
  virtual ~InputStream() = default;
  [[nodiscard]] virtual PResult<void> play() = 0;
  [[nodiscard]] virtual PResult<void> pause() = 0;
};

// Interleaved float samples for playback.
struct PcmClip {
  std::span<const float> samples;
  std::uint32_t sample_rate;
  std::uint16_t channels;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // In the system's enumeration order.
  [[nodiscard]] virtual PResult<std::vector<AudioDeviceInfo>> input_devices() = 0;
  [[nodiscard]] virtual PResult<std::vector<AudioDeviceInfo>> output_devices() = 0;
  // The system default; NotFound when there is none.
  [[nodiscard]] virtual PResult<AudioDeviceInfo> default_input() = 0;
  [[nodiscard]] virtual PResult<AudioDeviceInfo> default_output() = 0;

  // Unknown when the device is gone or its name cannot be read.
  virtual std::optional<std::string> device_name(AudioDeviceId device) = 0;
  // The device's current nominal rate; unknown when unreadable.
  virtual std::optional<std::uint32_t> nominal_sample_rate(AudioDeviceId device) = 0;
  [[nodiscard]] virtual PResult<StreamConfig> default_input_config(AudioDeviceId device) = 0;
  [[nodiscard]] virtual PResult<std::vector<StreamConfigRange>> input_config_ranges(AudioDeviceId device) = 0;

  // The stream is built paused. Both callbacks live as long as the stream.
  [[nodiscard]] virtual PResult<std::unique_ptr<InputStream>> build_input_stream(AudioDeviceId device,
                                                                                 const StreamConfig& config,
                                                                                 InputDataFn data,
                                                                                 InputErrorFn error) = 0;

  // Plays the clip to its end, blocking the caller; no device = the system default output.
  // gain is linear, already limited to 0…1 by the caller.
  [[nodiscard]] virtual PResult<void> play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) = 0;

  [[nodiscard]] virtual PResult<bool> output_muted(AudioDeviceId output) = 0;
  [[nodiscard]] virtual PResult<void> set_output_muted(AudioDeviceId output, bool muted) = 0;

  // Whether the server can list the processes that capture audio, each with its own
  // input state (rather than only whether a device runs at all). Asked once per process.
  virtual bool lists_audio_processes() = 0;

  // Moves on whenever the set of devices may have changed (a device came or went, the
  // sound server came back); pollers compare it with the value they saw last.
  // A host that cannot tell stays at 0.
  virtual std::uint64_t device_list_generation() { return 0; }

  // Calls `changed` whenever a device comes or goes, the default input or output moves,
  // or the sound server goes or comes back, while the subscription lives. It runs on a
  // host thread, possibly with the host's own lock held: it must only post, never call
  // the host. Nothing: this host cannot tell, and whoever follows the devices asks again on a timer.
  virtual std::optional<Subscription> watch_devices(std::function<void()> changed) {
    (void)changed;
    return std::nullopt;
  }
};

}  // namespace platform
