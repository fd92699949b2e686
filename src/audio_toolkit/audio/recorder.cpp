/*
 * Drives a capture worker thread from the owner's side by sending it commands, with a one-shot
 * channel in those that need an answer. Opening starts the worker and waits for its first status;
 * recordings are then started and stopped over the same command channel, and parking pauses the
 * stream while the thread lives on. A present cmd_tx_ means a worker was opened, and parked_ is
 * set only on top of that. Closing joins the thread and clears this state, so the next open starts
 * a new worker.
 */
#include "audio_toolkit/audio/recorder.hpp"

#include <algorithm>
#include <cstdlib>

#include "audio_toolkit/audio/recorder_log.hpp"
#include "utils/debug_fmt.hpp"
#include "utils/oneshot.hpp"
#include "utils/threads.hpp"

namespace audio_toolkit::audio {

namespace {

RecorderError internal(std::string_view text) { return {CaptureErrorCode::Internal, std::string(text)}; }

}  // namespace

AudioRecorder::AudioRecorder(platform::AudioHost& host, utils::Clock& clock)
    : host_(host), clock_(clock) {}

AudioRecorder::~AudioRecorder() { close(); }

AudioRecorder& AudioRecorder::with_vad(std::unique_ptr<VoiceActivityDetector> detector,
                                       std::size_t hangover_mode1, std::size_t hangover_mode2) {
  // Read before the detector is moved away. Detector and hangovers reach a worker only through the
  // setup that fresh_open builds, so set them before opening.
  const std::size_t frame = detector->frame_samples();
  if (frame == 0) {
    LOG_ERROR("VAD frame size must be non-zero");
    std::abort();
  }
  vad_ = std::make_shared<SharedDetector>();
  vad_->detector = std::move(detector);
  vad_frame_samples_ = frame;
  vad_hangovers_ = {hangover_mode1, hangover_mode2};
  return *this;
}

AudioRecorder& AudioRecorder::with_level_callback(LevelCallback callback) {
  level_callback_ = std::make_shared<const LevelCallback>(std::move(callback));
  return *this;
}

AudioRecorder& AudioRecorder::with_frame_callback(FrameCallback callback) {
  frame_callback_ = std::make_shared<const FrameCallback>(std::move(callback));
  return *this;
}

void AudioRecorder::select_channel(std::optional<unsigned> channel) {
  // A worker that is open but not parked keeps running; the new channel then counts from the next
  // fresh_open.
  if (parked_ && channel != selected_channel_) close();
  selected_channel_ = channel;
}

std::size_t AudioRecorder::frame_samples() const { return vad_ ? vad_frame_samples_ : 480; }

// The pointer check is needed because worker_finished_ is null until an open succeeds and again
// after close.
bool AudioRecorder::is_worker_finished() const {
  return worker_.joinable() && worker_finished_ && worker_finished_->load();
}

RecorderResult<void> AudioRecorder::open(std::optional<InputDevice> device) {
  // An unparked stream that still works is kept as it is, without comparing `device` with the one
  // in use.
  if (cmd_tx_ && !parked_) {
    if (!has_stream_failed() && !is_worker_finished()) return {};
    LOG_WARN("Capture stream failed; rebuilding microphone stream");
    close();
  }
  if (!device) {
    auto fallback = host_.default_input();
    if (!fallback) {
      // A server that is away has no device either; the code keeps the difference.
      const auto code = fallback.error().code == platform::AUDIO_SERVER_DOWN ? CaptureErrorCode::ServerUnavailable
                                                                              : CaptureErrorCode::NoInputDevice;
      return std::unexpected(RecorderError{code, "No input device found"});
    }
    device = InputDevice{fallback->id, true};
  }
  if (parked_) {
    auto reason = resume_reason(*device);
    if (!reason) return {};
    LOG_INFO("Rebuilding parked microphone stream: {}", *reason);
    // The old thread has to be joined first: fresh_open assigns to worker_, and assigning over a
    // joinable std::thread terminates the program.
    close();
  }
  return fresh_open(*device);
}

// Why a parked stream cannot simply resume on `device`; none once it has resumed.
std::optional<std::string> AudioRecorder::resume_reason(const InputDevice& device) {
  if (has_stream_failed() || is_worker_finished()) return "stream failed while parked";
  if (!device_ || *device_ != device) return "input device changed";
  if (!cmd_tx_) return "worker is gone";
  auto [reply_tx, reply_rx] = utils::oneshot<StatusReply>();
  if (!cmd_tx_->send(cmd::Resume{std::move(reply_tx)})) return std::string(utils::CHANNEL_SEND_CLOSED);
  auto answer = reply_rx.recv();
  if (!answer) return std::string(utils::CHANNEL_RECV_CLOSED);
  if (!*answer) return answer->error().text;
  // Cleared only after the worker confirms. On every earlier return the recorder still counts as
  // parked, and open closes it before rebuilding.
  parked_ = false;
  return std::nullopt;
}

RecorderResult<void> AudioRecorder::fresh_open(InputDevice device) {
  // The flag is shared with the worker, so it is cleared before the thread exists; clearing it
  // later could wipe a failure the new stream has already reported.
  stream_failed_->store(false);
  auto [cmd_tx, cmd_rx] = utils::channel<Cmd>();
  auto [init_tx, init_rx] = utils::oneshot<StatusReply>();
  WorkerSetup setup{&host_,          &clock_,           device,           selected_channel_,
                    config_cache_,   stream_failed_,    vad_,             vad_frame_samples_,
                    vad_hangovers_,  level_callback_,   frame_callback_};
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread worker = utils::named_thread(
      "mirn-audio-in",
      [setup = std::move(setup), init_tx = std::move(init_tx), cmd_rx = std::move(cmd_rx), finished]() mutable {
        run_capture_worker(std::move(setup), std::move(init_tx), std::move(cmd_rx));
        finished->store(true);
      });
  // Blocks until the worker reports. The members below are filled in only on success, so a failed
  // open leaves the recorder closed.
  auto answer = init_rx.recv();
  if (answer && *answer) {
    device_ = device;
    cmd_tx_ = std::move(cmd_tx);
    worker_ = std::move(worker);
    worker_finished_ = std::move(finished);
    return {};
  }
  // A std::thread destroyed while joinable terminates the program, so the local one is joined
  // ahead of both error returns.
  worker.join();
  if (!answer) {
    return std::unexpected(internal("Failed to initialize microphone worker: " + std::string(utils::CHANNEL_RECV_CLOSED)));
  }
  return std::unexpected(answer->error());
}

RecorderResult<ReadySignal> AudioRecorder::start(std::uint8_t vad_mode) {
  if (!cmd_tx_) return std::unexpected(internal("Recorder is not open"));
  auto [ready_tx, ready_rx] = utils::oneshot<Ready>();
  // The time is taken on the caller's side, before the command waits in the channel.
  if (!cmd_tx_->send(cmd::Start{std::move(ready_tx), clock_.now(), vad_mode})) {
    return std::unexpected(internal(utils::CHANNEL_SEND_CLOSED));
  }
  return std::move(ready_rx);
}

RecorderResult<std::vector<float>> AudioRecorder::stop() {
  if (!cmd_tx_) return std::unexpected(internal("Recorder is not open"));
  auto [reply_tx, reply_rx] = utils::oneshot<std::vector<float>>();
  if (!cmd_tx_->send(cmd::Stop{std::move(reply_tx)})) {
    return std::unexpected(internal(utils::CHANNEL_SEND_CLOSED));
  }
  auto recording = reply_rx.recv();
  if (!recording) return std::unexpected(internal(utils::CHANNEL_RECV_CLOSED));
  return std::move(*recording);
}

void AudioRecorder::park() {
  if (parked_ || !cmd_tx_) return;
  auto [reply_tx, reply_rx] = utils::oneshot<StatusReply>();
  // The recorder counts as parked only once the worker confirms the pause. A failed send, a lost
  // reply or an error ends in close, so the next open builds a new stream.
  if (!cmd_tx_->send(cmd::Pause{std::move(reply_tx)})) {
    close();
    return;
  }
  auto answer = reply_rx.recv();
  if (answer && *answer) {
    parked_ = true;
    return;
  }
  close();
}

void AudioRecorder::close() {
  // Does nothing harmful when repeated or when no worker exists. The send result is ignored
  // because a worker that has already ended cannot take the command, yet its thread must still be
  // joined.
  if (cmd_tx_) {
    (void)cmd_tx_->send(cmd::Shutdown{});
    cmd_tx_.reset();
  }
  if (worker_.joinable()) worker_.join();
  worker_finished_.reset();
  device_.reset();
  parked_ = false;
}

}  // namespace audio_toolkit::audio
