#pragma once
// The capture worker: one thread per open stream. It builds the stream, owns the ring's
// reading end, the resampler, the level meter and the recording, and answers the
// recorder's commands. While no recording runs it drains and discards; while one runs it
// meters, resamples and hands every 16 kHz frame to the frame sink.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "audio_toolkit/audio/input_stream.hpp"
#include "audio_toolkit/audio/vad.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"
#include "utils/oneshot.hpp"

namespace audio_toolkit::audio {

// Each set of band levels (the view lasts for the call). Runs on the capture worker
// thread: must not wait for a lock the recorder's caller holds.
using LevelCallback = std::function<void(std::span<const float> levels)>;
// Every frame kept for the recording, in order. Capture worker thread, same rule.
using FrameCallback = std::function<void(std::span<const float> frame)>;

// The detector the recorder shares with its workers; taken only on the worker thread.
struct SharedDetector {
  std::mutex mutex;
  std::unique_ptr<VoiceActivityDetector> detector;
};

struct Ready {};  // the Start answer: the first audio of the recording was processed
using StatusReply = std::expected<void, CaptureError>;

namespace cmd {
struct Start {
  utils::OneshotSender<Ready> ready;
  utils::Clock::Instant sent_at;
  std::uint8_t vad_mode;
};
struct Stop {
  utils::OneshotSender<std::vector<float>> reply;
};
struct Pause {
  utils::OneshotSender<StatusReply> reply;
};
struct Resume {
  utils::OneshotSender<StatusReply> reply;
};
struct Shutdown {};
}  // namespace cmd
using Cmd = std::variant<cmd::Start, cmd::Stop, cmd::Pause, cmd::Resume, cmd::Shutdown>;

struct WorkerSetup {
  platform::AudioHost* host;
  utils::Clock* clock;  // deadlines (pause time-out, resume window) are read from it
  InputDevice device;
  std::optional<unsigned> selected_channel;
  std::shared_ptr<WarmConfigCache> cache;
  std::shared_ptr<std::atomic<bool>> stream_failed;
  std::shared_ptr<SharedDetector> vad;  // may be null
  std::size_t vad_frame_samples = 0;
  std::array<std::size_t, 2> hangovers{};
  std::shared_ptr<const LevelCallback> level_callback;  // may be null
  std::shared_ptr<const FrameCallback> frame_callback;  // may be null
};

// The worker thread's body: builds the stream, answers `init`, then serves `commands`
// until Shutdown or until the sender is gone. Catches everything.
void run_capture_worker(WorkerSetup setup, utils::OneshotSender<StatusReply> init,
                        utils::Receiver<Cmd> commands);

// Room reserved for the recording when it starts (a minute at 16 kHz), so that appending
// frames does not reallocate and copy the whole recording on the worker during typical
// dictations; longer ones grow past it. Pages not written are never touched.
inline constexpr std::size_t EXPECTED_RECORDING_SAMPLES = 60 * 16'000;

// The frame sink: appends the frame (or, with a detector mode, what the detector
// releases) to the recording, then passes the same samples to the frame callback.
void handle_frame(std::span<const float> frame, std::uint8_t vad_mode, SharedDetector* vad,
                  const FrameCallback* frame_callback, std::vector<float>& recording);

}  // namespace audio_toolkit::audio
