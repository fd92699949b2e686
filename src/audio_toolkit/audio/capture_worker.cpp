/*
 * Runs one microphone stream on its own thread, from opening it to the last reply. Each round of
 * the loop takes at most one command, then at most one chunk of samples from the ring. Idle chunks
 * are dropped; those of a recording feed the level meter and the resampler, whose frames pass the
 * optional voice detector on their way into the recording. Start arms that path, Stop empties it
 * and sends the samples back, and Pause parks the loop until Resume restarts the stream.
 */
#include "audio_toolkit/audio/capture_worker.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

#include "audio_toolkit/audio/frame_resampler.hpp"
#include "audio_toolkit/audio/recorder_log.hpp"
#include "audio_toolkit/audio/visualizer.hpp"
#include "utils/debug_fmt.hpp"

namespace audio_toolkit::audio {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t OUTPUT_HZ = 16'000;
constexpr auto DEFAULT_FRAME = 30ms;
// Arriving samples do not wake the command wait, so this is also about how long an empty ring goes
// unchecked.
constexpr auto IDLE_WAIT = 10ms;
constexpr auto RESUME_WINDOW = 100ms;
// Measured on the injected clock, while the polls in between sleep in real time.
constexpr auto PAUSE_HANDSHAKE_LIMIT = 2s;
constexpr auto HANDSHAKE_POLL = 1ms;
// Longest real wait while a deadline on the (possibly manual) clock is pending.
constexpr auto DEADLINE_SLICE = 5ms;
constexpr std::size_t METER_BANDS = 16;
constexpr float METER_MIN_HZ = 400.0f;
constexpr float METER_MAX_HZ = 4000.0f;

// A rate of 0 is taken as 1 to keep the division defined; 480 samples at 48000 Hz give 10.0.
double millis_of(std::size_t samples, std::uint32_t rate) {
  return static_cast<double>(samples) * 1000.0 / static_cast<double>(std::max<std::uint32_t>(rate, 1));
}

// A failed play or pause, with the text the recorder reports.
CaptureError status_error(const platform::PlatformError& error) {
  // Only this code gets the fixed text. AUDIO_NOT_FOUND also maps to DeviceGone, but through the
  // general line below, with its detail appended.
  if (error.code == platform::AUDIO_DEVICE_GONE) {
    return {CaptureErrorCode::DeviceGone, "the device associated with the stream is no longer available"};
  }
  return {capture_code_of(error), "A backend-specific error has occurred: " + error.detail};
}

}  // namespace

void handle_frame(std::span<const float> frame, std::uint8_t vad_mode, SharedDetector* vad,
                  const FrameCallback* frame_callback, std::vector<float>& recording) {
  auto keep = [&](std::span<const float> samples) {
    recording.insert(recording.end(), samples.begin(), samples.end());
    if (frame_callback && *frame_callback) (*frame_callback)(samples);
  };
  if (vad_mode == 0 || vad == nullptr || !vad->detector) {
    keep(frame);
    return;
  }
  // Held through keep() as well, so the frame callback runs with the detector locked and must not
  // take this mutex itself.
  std::lock_guard lock(vad->mutex);
  auto outcome = vad->detector->push_frame(frame);
  if (!outcome) {
    keep(frame);  // a detector failure must not lose audio
  } else if (outcome->speech) {
    keep(outcome->samples);
  }
}

namespace {

class CaptureWorker final : private FrameSink {
 public:
  CaptureWorker(const WorkerSetup& setup, CaptureStream& stream, utils::Receiver<Cmd>& commands,
                std::shared_ptr<CaptureTransportState> transport, FrameResampler resampler)
      : setup_(setup),
        clock_(*setup.clock),
        stream_(stream),
        commands_(commands),
        transport_(std::move(transport)),
        resampler_(std::move(resampler)),
        visualiser_(stream.sample_rate, meter_window_for(stream.sample_rate), METER_BANDS,
                    METER_MIN_HZ, METER_MAX_HZ),
        sample_rate_(stream.sample_rate),
        max_chunk_(std::max<std::size_t>(stream.sample_rate / 20, 1)),
        stream_started_at_(clock_.now()) {}

  void run();

 private:
  // End makes run() return, which finishes the worker and its stream; a new worker is then needed
  // to record again.
  enum class Next { Continue, End };

  std::optional<Cmd> next_command(bool& closed);
  Next dispatch(Cmd command);
  Next on_start(cmd::Start start);
  Next on_stop(cmd::Stop stop);
  Next on_pause(cmd::Pause pause);
  Next on_resume(cmd::Resume resume);

  std::size_t drain_pass(bool idle);
  void process_samples(bool idle, std::span<const float> samples);
  // Logs, once per stream start, how long the first `drained` samples took to arrive.
  void note_first_audio(std::size_t drained);
  // Counts and warns only when `counted`; the count is taken either way.
  void account_drops(bool counted);
  void on_frame(std::span<const float> frame) override {
    handle_frame(frame, mode_, setup_.vad.get(), setup_.frame_callback.get(), recording_);
  }

  // Held by reference, like the clock, stream and commands, so all of them must outlive the
  // worker.
  const WorkerSetup& setup_;
  utils::Clock& clock_;
  CaptureStream& stream_;
  utils::Receiver<Cmd>& commands_;
  std::shared_ptr<CaptureTransportState> transport_;
  FrameResampler resampler_;
  AudioVisualiser visualiser_;

  // Set by Start and answered once. Resetting it unanswered closes the channel, which is how the
  // waiting side learns that no audio came.
  std::optional<utils::OneshotSender<Ready>> start_reply_;
  std::vector<float> recording_;
  // Declared after visualiser_, so it is not yet set when that member is built; the constructor
  // passes stream.sample_rate there instead.
  std::uint32_t sample_rate_;
  // A twentieth of a second of input, for example 2400 samples at 48000 Hz, which bounds the work
  // done between two looks at the commands.
  std::size_t max_chunk_;
  utils::Clock::Instant stream_started_at_;
  std::optional<utils::Clock::Instant> start_processed_at_;
  std::optional<utils::Clock::Instant> resume_window_end_;
  std::uint64_t dropped_total_ = 0;
  // 0 bypasses the detector, 1 uses hangovers[0] and any other value hangovers[1].
  std::uint8_t mode_ = 1;
  bool first_audio_logged_ = false;
  bool drop_warned_ = false;
  // True between a successful Pause and a successful Resume; the loop then blocks on commands and
  // leaves the ring alone.
  bool parked_ = false;
  bool recording_active_ = false;
  // Not reset by Start or Resume, so a failing stream is logged once per worker and not on every
  // round.
  bool stream_error_logged_ = false;
};

std::optional<Cmd> CaptureWorker::next_command(bool& closed) {
  // Waits poll the real clock in short slices; deadlines are read from the injected clock.
  auto take = [&](std::optional<std::chrono::nanoseconds> limit) -> std::optional<Cmd> {
    // No limit blocks until a command or closure, zero or less only polls, and a positive limit
    // waits that long in real time.
    auto got = !limit                ? commands_.recv()
               : limit->count() <= 0 ? commands_.try_recv()
                                     : commands_.recv_until(utils::real_clock(),
                                                            utils::real_clock().now() + *limit);
    // Tells a vanished sender from a mere time-out; both return no command, but only the first
    // ends run().
    closed = !got && got.error() == utils::RecvError::Closed;
    if (!got) return std::nullopt;
    return std::move(*got);
  };
  closed = false;
  if (parked_) return take(std::nullopt);
  if (resume_window_end_) {
    // The samples that arrive right after a resume belong to the Start that usually
    // follows; they are left in the ring until the window ends.
    const auto end = *resume_window_end_;
    for (auto now = clock_.now(); now < end; now = clock_.now()) {
      // With 100 ms left the wait is 5 ms, with 3 ms left it is 3 ms. Re-reading clock_ after each
      // slice lets a manually advanced clock end the window.
      auto item = take(std::min<std::chrono::nanoseconds>(end - now, DEADLINE_SLICE));
      // Any command ends the window, not just Start, so the loop may touch the ring again once it
      // is dispatched.
      if (item || closed) {
        resume_window_end_.reset();
        return item;
      }
    }
    resume_window_end_.reset();
    return std::nullopt;
  }
  // With samples waiting, only poll, so a backlog is worked off without pauses.
  if (stream_.ring.available() > 0) return take(std::chrono::nanoseconds(0));
  return take(IDLE_WAIT);
}

void CaptureWorker::run() {
  for (;;) {
    bool closed = false;
    auto command = next_command(closed);
    if (closed) return;
    if (command && dispatch(std::move(*command)) == Next::End) return;
    // Parked: nothing to drain. Just resumed: the ring waits for the window's command.
    if (parked_ || resume_window_end_) continue;
    drain_pass(!recording_active_);
    account_drops(recording_active_);
    if (setup_.stream_failed->load() && !stream_error_logged_) {
      stream_error_logged_ = true;
      LOG_ERROR("Microphone backend reported a stream error; it will be rebuilt");
    }
  }
}

CaptureWorker::Next CaptureWorker::dispatch(Cmd command) {
  return std::visit(
      [&](auto&& c) -> Next {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::Start>) return on_start(std::move(c));
        if constexpr (std::is_same_v<T, cmd::Stop>) return on_stop(std::move(c));
        if constexpr (std::is_same_v<T, cmd::Pause>) return on_pause(std::move(c));
        if constexpr (std::is_same_v<T, cmd::Resume>) return on_resume(std::move(c));
        if constexpr (std::is_same_v<T, cmd::Shutdown>) {
          // Asks the callback to stop writing but does not wait for the acknowledgement, since
          // nothing will read the ring after this.
          transport_->pause_requested.store(true);
          return Next::End;
        }
      },
      std::move(command));
}

std::size_t CaptureWorker::drain_pass(bool idle) {
  // One chunk at most, so a long backlog cannot delay the next command; callers that want an empty
  // ring loop until 0 comes back.
  const std::size_t n = std::min(stream_.ring.available(), max_chunk_);
  if (n == 0) return 0;
  RingRuns runs = stream_.ring.peek(n);
  process_samples(idle, runs.first);
  if (!runs.second.empty()) process_samples(idle, runs.second);
  // Released only after processing, because the spans point into the ring and the callback could
  // otherwise overwrite them while they are read.
  stream_.ring.release(n);
  return n;
}

void CaptureWorker::process_samples(bool idle, std::span<const float> samples) {
  note_first_audio(samples.size());
  if (idle) return;
  if (auto levels = visualiser_.feed(samples)) {
    if (setup_.level_callback && *setup_.level_callback) (*setup_.level_callback)(*levels);
  }
  // Complete frames come back through on_frame() during this call, so recording_ may grow before
  // it returns.
  resampler_.push(samples, *this);
  if (start_processed_at_) {
    LOG_DEBUG("first captured samples ({:.1f}ms) processed {} after Cmd::Start",
              millis_of(samples.size(), sample_rate_), utils::debug_duration(clock_.now() - *start_processed_at_));
    start_processed_at_.reset();
  }
  // Sent only after the first chunk went through the meter and resampler, so the answer proves
  // that audio flows and not merely that Start was received.
  if (start_reply_) {
    (void)start_reply_->send(Ready{});  // a receiver that has gone is ignored
    start_reply_.reset();
  }
}

void CaptureWorker::note_first_audio(std::size_t drained) {
  if (first_audio_logged_) return;
  first_audio_logged_ = true;
  LOG_DEBUG("first audio samples arrived {} after stream start ({:.1f}ms drained)",
            utils::debug_duration(clock_.now() - stream_started_at_), millis_of(drained, sample_rate_));
}

void CaptureWorker::account_drops(bool counted) {
  // Reading and zeroing in one step keeps a drop that the callback counts at the same moment.
  const std::uint64_t dropped = transport_->dropped.exchange(0);
  if (!counted || dropped == 0) return;
  // Saturates at the maximum instead of wrapping round to a small total.
  dropped_total_ = dropped > std::numeric_limits<std::uint64_t>::max() - dropped_total_
                       ? std::numeric_limits<std::uint64_t>::max()
                       : dropped_total_ + dropped;
  if (!drop_warned_) {
    drop_warned_ = true;
    LOG_WARN("Microphone capture ring dropped {} samples; continuing the active recording", dropped);
  }
}

CaptureWorker::Next CaptureWorker::on_start(cmd::Start start) {
  // Clamped at zero so that a send time ahead of this reading does not log a negative delay.
  const auto since_send = std::max<std::chrono::nanoseconds>(clock_.now() - start.sent_at, {});
  // Samples already in the ring are kept and open the recording, so speech from while the command
  // was travelling is not lost.
  const bool in_flight = stream_.ring.available() > 0;
  // Drops from before the recording must not count against it.
  transport_->dropped.store(0);
  start_processed_at_ = clock_.now();
  start_reply_ = std::move(start.ready);  // a pending reply is dropped: its receiver sees it closed
  dropped_total_ = 0;
  drop_warned_ = false;
  mode_ = start.vad_mode;
  recording_.clear();
  recording_.reserve(EXPECTED_RECORDING_SAMPLES);
  visualiser_.reset();
  resampler_.reset();
  recording_active_ = true;
  if (mode_ != 0 && setup_.vad && setup_.vad->detector) {
    // The detector is shared with other workers and keeps state between frames, so each recording
    // sets its hangover and resets it under the lock.
    std::lock_guard lock(setup_.vad->mutex);
    setup_.vad->detector->set_hangover(setup_.hangovers[mode_ == 1 ? 0 : 1]);
    setup_.vad->detector->reset();
  }
  // Logged only once the recording is armed: a drop the callback counts after this line
  // belongs to the recording and is not wiped by the reset above.
  LOG_DEBUG("Cmd::Start processed {} after send; capture begins with {} samples",
            utils::debug_duration(since_send), in_flight ? "the in-flight" : "the next available");
  return Next::Continue;
}

CaptureWorker::Next CaptureWorker::on_stop(cmd::Stop stop) {
  // Takes the drops so far; the call after the last drain adds those that happen during the
  // handshake.
  account_drops(true);
  start_reply_.reset();
  start_processed_at_.reset();

  // Cleared before the request is raised: in the other order this store could erase an
  // acknowledgement already given.
  transport_->paused.store(false);
  transport_->pause_requested.store(true);
  const utils::Clock::Instant t0 = clock_.now();
  while (!transport_->paused.load()) {
    if (clock_.now() - t0 >= PAUSE_HANDSHAKE_LIMIT) break;
    // Draining goes on during the wait so the callback's last writes find room; the thread sleeps
    // only when the ring is empty.
    if (drain_pass(false) == 0) std::this_thread::sleep_for(HANDSHAKE_POLL);
  }
  const bool acknowledged = transport_->paused.load();
  if (!acknowledged) {
    LOG_WARN("Timed out waiting for the microphone callback to pause");
    // Marks the stream as broken. The samples gathered so far are still sent back below, and then
    // the worker ends.
    setup_.stream_failed->store(true);
  }
  // Once the callback has acknowledged, this takes in the last samples, one chunk per pass.
  while (drain_pass(false) > 0) {
  }
  account_drops(true);
  // May still deliver frames to on_frame(), so it has to run before the detector's tail is
  // reported and the recording is moved out.
  resampler_.finish(*this);

  if (mode_ != 0 && setup_.vad && setup_.vad->detector) {
    std::lock_guard lock(setup_.vad->mutex);
    if (auto report = setup_.vad->detector->tail_report()) {
      LOG_DEBUG(
          "VAD at stop: withheld tail {} frames (~{}ms, {} voiced), in_speech={}, onset_counter={}, "
          "hangover_counter={}",
          report->withheld_frames, report->withheld_frames * setup_.vad_frame_samples * 1000 / OUTPUT_HZ,
          report->withheld_voiced, report->in_speech, report->onset_counter, report->hangover_counter);
    }
  }
  if (dropped_total_ > 0) {
    LOG_WARN("Active recording completed after dropping {} microphone samples", dropped_total_);
  }
  std::vector<float> recording = std::move(recording_);
  // A moved-from vector has no guaranteed content, so it is set to empty explicitly.
  recording_ = {};
  // The callback is let go before the reply, so capture is already running again when the caller
  // acts on it. After a time-out the request stays raised.
  if (acknowledged) {
    transport_->paused.store(false);
    transport_->pause_requested.store(false);
  }
  (void)stop.reply.send(std::move(recording));
  if (!acknowledged) return Next::End;
  recording_active_ = false;
  return Next::Continue;
}

CaptureWorker::Next CaptureWorker::on_pause(cmd::Pause pause) {
  start_reply_.reset();
  start_processed_at_.reset();
  // A failed pause ends the worker, unlike a failed resume, which leaves it parked and able to
  // take another Resume.
  if (auto paused = stream_.stream->pause(); !paused) {
    (void)pause.reply.send(std::unexpected(status_error(paused.error())));
    return Next::End;
  }
  (void)pause.reply.send({});
  parked_ = true;
  recording_active_ = false;
  return Next::Continue;
}

CaptureWorker::Next CaptureWorker::on_resume(cmd::Resume resume) {
  // Throws away what was left from before the pause, so old audio cannot open the next recording.
  // It must precede play(), or fresh samples would go too.
  for (std::size_t n = stream_.ring.available(); n > 0; n = stream_.ring.available()) {
    n = std::min(n, max_chunk_);
    note_first_audio(n);
    stream_.ring.release(n);
  }
  const utils::Clock::Instant t = clock_.now();
  if (auto played = stream_.stream->play(); !played) {
    (void)resume.reply.send(std::unexpected(status_error(played.error())));
    return Next::Continue;
  }
  stream_started_at_ = clock_.now();
  first_audio_logged_ = false;
  LOG_DEBUG("mic resume: play={}", utils::debug_duration(stream_started_at_ - t));
  parked_ = false;
  // Set before answering: the window runs from the resume the caller has seen.
  resume_window_end_ = clock_.now() + RESUME_WINDOW;
  (void)resume.reply.send({});
  return Next::Continue;
}

}  // namespace

void run_capture_worker(WorkerSetup setup, utils::OneshotSender<StatusReply> init,
                        utils::Receiver<Cmd> commands) {
  // An exception leaving a thread's body would terminate the process.
  try {
    auto transport = std::make_shared<CaptureTransportState>();
    StreamRequest request{setup.device, setup.selected_channel, transport, setup.stream_failed};
    auto stream = start_input_stream(*setup.host, *setup.cache, request);
    if (!stream) {
      // Emptied before the failure is reported, so an attempt made in response does not start from
      // the same cached entries.
      setup.cache->clear();
      LOG_ERROR("{}", stream.error().text);
      (void)init.send(std::unexpected(stream.error()));
      return;
    }
    (void)init.send({});
    // The frame length follows the detector: 480 samples at 16000 Hz are 30,000,000 ns, or 30 ms,
    // the same as the default without one.
    const auto frame = setup.vad ? std::chrono::nanoseconds(static_cast<std::int64_t>(
                                       setup.vad_frame_samples * 1'000'000'000ULL / OUTPUT_HZ))
                                 : std::chrono::nanoseconds(DEFAULT_FRAME);
    auto resampler = FrameResampler::create(stream->sample_rate, OUTPUT_HZ, frame);
    if (!resampler) {
      LOG_ERROR("{}", resampler.error().detail);
      return;
    }
    // Declared last, so it is destroyed before the setup and stream it refers to.
    CaptureWorker worker(setup, *stream, commands, transport, std::move(*resampler));
    worker.run();
  } catch (const std::exception& e) {
    LOG_ERROR("capture worker failed: {}", e.what());
  } catch (...) {
    LOG_ERROR("capture worker failed");
  }
}

}  // namespace audio_toolkit::audio
