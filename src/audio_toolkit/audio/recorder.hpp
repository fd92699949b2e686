#pragma once
// AudioRecorder owns one microphone input stream and the capture worker that serves it.
// It turns the device's samples, whatever their format and channel count, into 16 kHz
// mono recordings and a live sequence of fixed-size frames, and keeps the stream paused
// ("parked") between recordings so the next one starts without building a stream.
//
// Not thread-safe: its owner calls every method under one lock. open, stop and park
// block until the worker answers; nothing the worker runs (frame sink, level and frame
// callbacks) may wait for that lock.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_toolkit/audio/capture_error.hpp"
#include "audio_toolkit/audio/capture_worker.hpp"
#include "audio_toolkit/audio/input_stream.hpp"
#include "audio_toolkit/audio/vad.hpp"
#include "platform/audio_host.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace audio_toolkit::audio {

// Errors carry a code for callers to branch on and the text they show or log.
using RecorderError = CaptureError;

template <typename T>
using RecorderResult = std::expected<T, RecorderError>;

// Receives one Ready once the first audio of the recording has been processed; closed
// without one when the recording is stopped or paused first, or the worker ends.
using ReadySignal = utils::Receiver<Ready>;

class AudioRecorder {
 public:
  // The host and clock outlive the recorder.
  explicit AudioRecorder(platform::AudioHost& host, utils::Clock& clock);
  ~AudioRecorder();  // closes
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Frames become detector-sized (frame_samples() at 16 kHz); modes 1 and 2 filter
  // through it with the given hangovers. A detector frame length of 0 is fatal.
  AudioRecorder& with_vad(std::unique_ptr<VoiceActivityDetector> detector,
                          std::size_t hangover_mode1, std::size_t hangover_mode2);
  AudioRecorder& with_level_callback(LevelCallback callback);
  AudioRecorder& with_frame_callback(FrameCallback callback);
  // A parked recorder with a different channel is closed, so the next open rebuilds.
  void select_channel(std::optional<unsigned> channel);

  // Opens (or resumes, or rebuilds) the stream on the device; none = the system default.
  [[nodiscard]] RecorderResult<void> open(std::optional<InputDevice> device);
  // Starts a recording; vad_mode 0 keeps every frame.
  [[nodiscard]] RecorderResult<ReadySignal> start(std::uint8_t vad_mode);
  // The whole recording, 16 kHz mono; the stream stays open and idle.
  [[nodiscard]] RecorderResult<std::vector<float>> stop();
  void park();
  void close();

  bool has_stream_failed() const { return stream_failed_->load(); }
  bool is_worker_finished() const;
  std::optional<InputDevice> current_device() const { return device_; }
  bool parked() const { return parked_; }
  std::size_t frame_samples() const;
  // Shared with the warm watcher, which fills it without the owner's lock.
  std::shared_ptr<WarmConfigCache> config_cache() const { return config_cache_; }

 private:
  RecorderResult<void> fresh_open(InputDevice device);
  std::optional<std::string> resume_reason(const InputDevice& device);

  platform::AudioHost& host_;
  utils::Clock& clock_;
  std::optional<unsigned> selected_channel_;
  std::optional<utils::Sender<Cmd>> cmd_tx_;
  std::optional<InputDevice> device_;
  std::shared_ptr<WarmConfigCache> config_cache_ = std::make_shared<WarmConfigCache>();
  std::shared_ptr<std::atomic<bool>> stream_failed_ = std::make_shared<std::atomic<bool>>(false);
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> worker_finished_;
  std::shared_ptr<SharedDetector> vad_;
  std::size_t vad_frame_samples_ = 0;
  std::array<std::size_t, 2> vad_hangovers_{};
  std::shared_ptr<const LevelCallback> level_callback_;
  std::shared_ptr<const FrameCallback> frame_callback_;
  bool parked_ = false;
};

}  // namespace audio_toolkit::audio
