#pragma once
// The simulated audio host: scripted devices and formats, input streams whose blocks the
// test supplies, stream errors, stalls and unplugging, recorded playback and mute.
//
// Every stream runs its own delivery thread while it plays, as a real device does: it
// hands the queued blocks to the data callback in order and, when none is queued, an
// empty block every millisecond (what a quiet real-time thread looks like to the
// consumer), unless the stream is stalled.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

struct SimInputDevice {
  AudioDeviceInfo info;
  // Unset: reading the default configuration fails with a Backend error.
  std::optional<StreamConfig> default_config;
  // Unset: enumerating the ranges fails with a Backend error.
  std::optional<std::vector<StreamConfigRange>> ranges;
  bool name_readable = true;
  bool rate_readable = true;
};

struct SimPlayback {
  std::optional<AudioDeviceId> output;
  std::vector<float> samples;
  std::uint32_t sample_rate;
  std::uint16_t channels;
  float gain;
};

class SimAudioHost final : public AudioHost {
 public:
  // Calls are logged as "audio.<operation>" with the device id as detail ("audio.play",
  // "audio.build_input_stream", "audio.play_stream", "audio.pause_stream", …); a failure
  // scripted on the recorder for such an operation is answered instead.
  explicit SimAudioHost(Recorder& calls);
  ~SimAudioHost() override;

  // Script (any thread). Each change of the devices or of a default tells the device
  // watchers, on the calling thread.
  void add_input(SimInputDevice device);
  void add_output(AudioDeviceInfo device);
  void set_default_input(std::optional<AudioDeviceId> device);
  void set_default_output(std::optional<AudioDeviceId> device);
  void set_nominal_rate(AudioDeviceId device, std::uint32_t rate_hz);
  // Removes the device; its open streams report DeviceGone and stop delivering.
  void unplug(AudioDeviceId device);

  // Streams. The newest stream built on the device is the one these act on.
  // Queues one block of raw interleaved samples in the stream's format.
  void push_block(AudioDeviceId device, std::vector<std::byte> bytes);
  template <typename T>
  void push_samples(AudioDeviceId device, const std::vector<T>& samples) {
    std::vector<std::byte> bytes(samples.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    push_block(device, std::move(bytes));
  }
  // Queues a hole: the server lost `sample_count` samples there (the data callback gets
  // a null block of that size).
  void push_hole(AudioDeviceId device, std::size_t sample_count);
  // The device's next audio: interleaved float samples at `rate_hz` with `channels`. While
  // a stream on the device plays and has no queued blocks, it gets this audio in
  // real-time paced 10 ms blocks (converted to its rate, channel count and format), then
  // silence. Streams built afterwards are offered the file's rate and channel count.
  void feed(AudioDeviceId device, std::vector<float> interleaved, std::uint32_t rate_hz, std::uint16_t channels);
  // The first instant at or after `since` at which a stream of the device was handed a
  // block of its fed audio; none when there was none since (the last 512 are kept).
  std::optional<std::chrono::steady_clock::time_point> fed_block_after(AudioDeviceId device,
                                                                       std::chrono::steady_clock::time_point since);
  // Blocks until every queued block of the device's stream has been delivered (or the
  // stream is paused, stalled or gone); false when that took longer than the limit.
  bool wait_delivered(AudioDeviceId device, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // A paced stream hands out its queued blocks no faster than real time (one block, then
  // a wait of that block's duration), as a device does; otherwise as fast as they come.
  void set_paced(AudioDeviceId device, bool paced);
  // A stalled stream plays but never calls back, not even with empty blocks.
  void stall(AudioDeviceId device, bool stalled);
  // Calls the error callback of the device's stream from a host thread.
  void raise_stream_error(AudioDeviceId device, StreamFault fault);
  bool stream_playing(AudioDeviceId device) const;
  std::size_t live_streams() const;

  std::vector<SimPlayback> playbacks() const;
  // What lists_audio_processes answers; true until changed.
  void set_lists_audio_processes(bool supported);

  // AudioHost
  PResult<std::vector<AudioDeviceInfo>> input_devices() override;
  PResult<std::vector<AudioDeviceInfo>> output_devices() override;
  PResult<AudioDeviceInfo> default_input() override;
  PResult<AudioDeviceInfo> default_output() override;
  std::optional<std::string> device_name(AudioDeviceId device) override;
  std::optional<std::uint32_t> nominal_sample_rate(AudioDeviceId device) override;
  PResult<StreamConfig> default_input_config(AudioDeviceId device) override;
  PResult<std::vector<StreamConfigRange>> input_config_ranges(AudioDeviceId device) override;
  PResult<std::unique_ptr<InputStream>> build_input_stream(AudioDeviceId device, const StreamConfig& config,
                                                           InputDataFn data, InputErrorFn error) override;
  PResult<void> play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) override;
  PResult<bool> output_muted(AudioDeviceId output) override;
  PResult<void> set_output_muted(AudioDeviceId output, bool muted) override;
  bool lists_audio_processes() override;
  std::uint64_t device_list_generation() override;
  std::optional<Subscription> watch_devices(std::function<void()> changed) override;

  struct StreamCore;  // shared with the streams' delivery threads
  struct Feed;        // a device's fed audio, shared with its streams

 private:
  struct State;
  std::optional<PlatformError> record(const std::string& op, std::optional<AudioDeviceId> dev);
  std::shared_ptr<StreamCore> newest_stream(AudioDeviceId device) const;

  Recorder& calls_;
  Subscribers<> device_watchers_;
  std::unique_ptr<State> state_;
  mutable std::mutex mutex_;
};

}  // namespace platform::sim
