/*
 * Runs the microphone for dictation: resolves the device, opens, parks and reopens the stream,
 * records, and mutes the output meanwhile. state_ goes from Idle to Recording and, on a stop,
 * through Stopping back to Idle, where after_recording decides what becomes of the stream. Locks
 * nest as state_mutex_, stream_open_mutex_, then recorder_mutex_ or mute_mutex_, with the cache
 * locks innermost. recording_epoch_, cancel_generation_ and close_generation_ are counters by
 * which late work learns that it is outdated.
 */
#include "managers/audio/recording_manager.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>
#include "audio_toolkit/audio/vad.hpp"

#include "fsutil/atomic_write.hpp"
#include "json/value.hpp"
#include "logging/log.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "utils/debug_fmt.hpp"

namespace managers::audio {
namespace {

using audio_toolkit::audio::AudioRecorder;
using Clock = utils::Clock;

constexpr std::size_t PAD_BELOW = 16000;  // shorter than a second at 16 kHz
constexpr std::size_t PADDED_LENGTH = 20000;

std::string dur(Clock::Duration d) {
  return utils::debug_duration(d);
}

std::string opt_bool(std::optional<bool> v) {
  if (!v) return "None";
  return *v ? "Some(true)" : "Some(false)";
}

}  // namespace

// The marker exists only if apply_mute silenced an audible output and the restore never ran. It
// holds no device id, so the present default output is unmuted. Removing it comes first and
// doubles as the test: no marker, or one that cannot be removed, means nothing is touched.
void recover_interrupted_mute(platform::AudioHost& host, const std::filesystem::path& data_dir) {
  std::error_code ec;
  if (!std::filesystem::remove(data_dir / MUTE_MARKER_NAME, ec) || ec) return;
  if (auto out = host.default_output()) (void)host.set_output_muted(out->id, false);
  LOG_INFO("unmuted after a recording that ended without restoring audio");
}

// Reads the mode but opens no device; open_at_start does that for always-on.
AudioRecordingManager::AudioRecordingManager(ManagerDeps deps) : deps_(std::move(deps)) {
  mode_ = deps_.settings.get_settings().always_on_microphone ? MicrophoneMode::AlwaysOn : MicrophoneMode::OnDemand;
}

// Cancelling the timer does not reach a close already handed to the blocking pool. Clearing the
// shared target covers that one, and only then is the recorder closed.
AudioRecordingManager::~AudioRecordingManager() {
  {
    std::lock_guard lock(lazy_mutex_);
    if (lazy_call_) deps_.clock.cancel(*lazy_call_);
  }
  {
    // Waits for a lazy close that is running; one still queued finds no manager.
    std::lock_guard lock(lazy_target_->mutex);
    lazy_target_->manager = nullptr;
  }
  std::lock_guard lock(recorder_mutex_);
  if (recorder_) recorder_->close();
}

// Success without a stream in on-demand mode. After a failure the error is still returned, but
// only the mode in memory changes; the stored setting stays, so the next run tries always-on
// again.
Outcome<void> AudioRecordingManager::open_at_start() {
  if (mode() != MicrophoneMode::AlwaysOn) return {};
  auto opened = open_stream();
  if (!opened) {
    LOG_WARN("Microphone unavailable at start ({}); using on-demand mode for this run", opened.error().text);
    std::lock_guard lock(mode_mutex_);
    mode_ = MicrophoneMode::OnDemand;
  }
  return opened;
}

MicrophoneMode AudioRecordingManager::mode() const {
  std::lock_guard lock(mode_mutex_);
  return mode_;
}

bool AudioRecordingManager::stream_open() const {
  std::lock_guard lock(stream_open_mutex_);
  return stream_open_;
}

// Null until the first open has built the recorder.
std::shared_ptr<audio_toolkit::audio::WarmConfigCache> AudioRecordingManager::config_cache() {
  std::lock_guard lock(recorder_mutex_);
  return recorder_ ? recorder_->config_cache() : nullptr;
}

// Without a data directory muting still works, but no marker is written for
// recover_interrupted_mute.
std::optional<std::filesystem::path> AudioRecordingManager::marker_path() const {
  if (!deps_.data_dir) return std::nullopt;
  return *deps_.data_dir / MUTE_MARKER_NAME;
}

// Builds the recorder on first use and keeps it across parks and reopens. The stored channel is
// read only here, which is why update_selected_channel must pass later changes to an existing
// recorder itself.
Outcome<void> AudioRecordingManager::ensure_recorder() {
  std::lock_guard lock(recorder_mutex_);
  if (recorder_) return {};
  auto current = deps_.settings.get_settings();
  using namespace audio_toolkit::audio;
  auto vad = std::make_unique<SmoothedVad>(std::make_unique<ThresholdVad>(0.5F), 29, 29, 4);
  LOG_INFO("Voice activity detector initialised ({} samples per frame)", vad->frame_samples());
  auto recorder = std::make_unique<AudioRecorder>(deps_.host, deps_.clock);
  recorder->with_vad(std::move(vad), 29, 104);
  if (current.selected_channel) recorder->select_channel(*current.selected_channel);
  if (deps_.level_callback) recorder->with_level_callback(deps_.level_callback);
  if (deps_.stream_router) {
    recorder->with_frame_callback(
        [router = deps_.stream_router](std::span<const float> frame) { router->push(frame); });
  }
  recorder_ = std::move(recorder);
  return {};
}

// Asks the host for a new listing each time, because an InputDevice does not carry its data
// source. A failed listing counts as "not internal", so the lid is then ignored for that device.
bool AudioRecordingManager::device_is_internal_mic(const InputDevice& device) {
  auto devices = deps_.host.input_devices();
  if (!devices) return false;
  auto it = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.id == device.id; });
  return it != devices->end() && it->data_source == DATA_SOURCE_INTERNAL_MIC;
}

// Tells whether a live stream should move because of the lid. On the internal microphone it should
// once a fallback exists, so with the lid shut and another input present. On the fallback it
// should when the lid has opened or the choice has changed. Other devices stay put.
bool AudioRecordingManager::lid_affects(const InputDevice& current) {
  if (device_is_internal_mic(current)) return lid_fallback().has_value();
  bool was_fallback = false;
  {
    // Read before lid_fallback is called, which empties or replaces this cache.
    std::lock_guard lock(lid_cache_mutex_);
    was_fallback = lid_cache_ && lid_cache_->fallback && *lid_cache_->fallback == current;
  }
  if (!was_fallback) return false;
  auto now = lid_fallback();
  return !now || *now != current;
}

Outcome<void> AudioRecordingManager::open_stream() {
  std::lock_guard lock(stream_open_mutex_);
  return open_stream_locked();
}

// Needs stream_open_mutex_ held by the caller. A healthy stream is kept, a dead one or one on the
// wrong side of the lid is closed and opened anew. On failure stream_open_ is false, so a later
// call starts from scratch.
Outcome<void> AudioRecordingManager::open_stream_locked() {
  if (stream_open_) {
    bool dead = false;
    bool lid = false;
    {
      std::lock_guard rec(recorder_mutex_);
      if (recorder_) {
        // Checked first so that the host queries in lid_affects run only for a living stream.
        if (recorder_->has_stream_failed() || recorder_->is_worker_finished()) {
          dead = true;
        } else if (auto current = recorder_->current_device()) {
          lid = lid_affects(*current);
        }
      }
    }
    if (!dead && !lid) {
      LOG_TRACE("Microphone stream already active");
      return {};
    }
    if (dead) LOG_WARN("Microphone stream is no longer running (device disconnected?); reopening");
    if (lid) LOG_INFO("Lid opened or closed under the live microphone stream; reopening");
    remove_mute_locked(false);
    {
      std::lock_guard rec(recorder_mutex_);
      if (recorder_) recorder_->close();
      capture_running_ = false;
    }
    stream_open_ = false;
    // A dead stream makes the remembered device ids doubtful. A lid change does not, since
    // resolve_device looks at the lid again anyway.
    if (dead) invalidate_device_caches();
  }

  const auto started = deps_.clock.now();
  // Covers the case where the stream was not open; after the branch above no mute is applied and
  // this returns at once.
  remove_mute_locked(false);
  const auto current = deps_.settings.get_settings();
  auto resolved = resolve_device(current);
  const auto resolved_at = deps_.clock.now();
  if (auto ensured = ensure_recorder(); !ensured) return ensured;
  const auto ensured_at = deps_.clock.now();
  {
    std::lock_guard rec(recorder_mutex_);
    auto opened = recorder_->open(resolved.device);
    if (!opened) {
      LOG_WARN("Recorder open failed ({}); re-resolving device and retrying once", opened.error().text);
      // The first attempt may have used a cached id whose device is gone. With the caches empty
      // the second resolve lists the devices again, and its result also replaces
      // vanished_selection.
      invalidate_device_caches();
      resolved = resolve_device(current);
      opened = recorder_->open(resolved.device);
      if (!opened) {
        return std::unexpected(CaptureError{opened.error().code, "Failed to open recorder: " + opened.error().text});
      }
    }
  }
  const auto opened_at = deps_.clock.now();
  LOG_DEBUG("mic stream breakdown: device_resolve={} vad_ensure={} open={}", dur(resolved_at - started),
            dur(ensured_at - resolved_at), dur(opened_at - ensured_at));
  stream_open_ = true;

  // Reached only with a working stream, so a failed open never costs the user the stored
  // selection.
  if (resolved.vanished_selection) {
    const std::string& gone = *resolved.vanished_selection;
    auto reset = deps_.settings.update_if([&](settings::AppSettings& s) {
      // Compared again inside the update: a microphone chosen since the settings were read must
      // not be wiped. False leaves the record as it is, and then no change is announced below.
      if (s.selected_microphone != gone) return false;
      s.selected_microphone.reset();
      return true;
    });
    if (!reset) {
      // The record still names the vanished device, so there is nothing to announce.
      LOG_WARN("settings save failed: {}", reset.error().code);
    } else if (*reset) {
      settings::emit_settings_changed(deps_.emitter, "selected_microphone", json::Value("Default"));
    }
  }
  LOG_INFO("Microphone stream initialized in {}", dur(deps_.clock.now() - started));
  return {};
}

void AudioRecordingManager::park_stream() {
  std::lock_guard lock(stream_open_mutex_);
  park_stream_locked();
}

// Needs stream_open_mutex_ held by the caller. The recorder object survives for the next open.
// Samples of a capture still running are dropped, so callers first make sure that state_ is Idle.
void AudioRecordingManager::park_stream_locked() {
  if (!stream_open_) return;
  remove_mute_locked(false);
  {
    std::lock_guard rec(recorder_mutex_);
    if (recorder_) {
      if (capture_running_) {
        (void)recorder_->stop();
        capture_running_ = false;
      }
      recorder_->park();
    }
  }
  stream_open_ = false;
  LOG_DEBUG("Microphone stream stopped (parked)");
}

void AudioRecordingManager::schedule_lazy_close() {
  // Outdates any close scheduled earlier, even one that has fired and can no longer be cancelled.
  const std::uint64_t generation = ++close_generation_;
  std::lock_guard lock(lazy_mutex_);
  if (lazy_call_) deps_.clock.cancel(*lazy_call_);
  // Captures the shared target instead of this, so a close that runs after the manager's
  // destruction finds a null pointer.
  auto close = [target = lazy_target_, generation] {
    std::lock_guard alive(target->mutex);
    if (target->manager != nullptr) target->manager->lazy_close(generation);
  };
  lazy_call_ = deps_.clock.call_at(deps_.clock.now() + LAZY_CLOSE_DELAY,
                                   [close = std::move(close), spawn = deps_.spawn_blocking] {
                                     // Parking waits for the capture worker and for a starting
                                     // recording; the clock's timer thread serves every other
                                     // deadline of the process meanwhile.
                                     if (!spawn) return close();
                                     if (!spawn(close))
                                       LOG_DEBUG("Lazy close skipped: the blocking pool has shut down");
                                   });
}

// If a stop scheduled generation 5 and a new recording raised it to 6, the call carrying 5 returns
// here, even when that recording has ended meanwhile. The state lock is held through the parking,
// so a start arriving now waits and then reopens the stream.
void AudioRecordingManager::lazy_close(std::uint64_t generation) {
  std::lock_guard state(state_mutex_);
  if (close_generation_.load() != generation || state_ != State::Idle) return;
  LOG_INFO("Closing idle microphone stream after {}", dur(LAZY_CLOSE_DELAY));
  park_stream();
}

Outcome<void> AudioRecordingManager::update_mode(MicrophoneMode mode) {
  const MicrophoneMode before = this->mode();
  if (before == MicrophoneMode::OnDemand && mode == MicrophoneMode::AlwaysOn) {
    // A lazy close still pending would park the stream that always-on mode needs.
    ++close_generation_;
    // mode_ is set only after a successful open, so a failure leaves on-demand mode in force.
    if (auto opened = open_stream(); !opened) return opened;
  } else if (before == MicrophoneMode::AlwaysOn && mode == MicrophoneMode::OnDemand) {
    std::lock_guard state(state_mutex_);
    // With a recording under way nothing is parked here; after_recording sees the new mode when it
    // ends and closes the stream then.
    if (state_ == State::Idle) {
      ++close_generation_;
      park_stream();
    }
  }
  std::lock_guard lock(mode_mutex_);
  mode_ = mode;
  return {};
}

// Dropping the caches matters even for an unchanged name, whose cached id may be stale. With the
// stream closed that is all there is to do, as the next open resolves the device afresh.
Outcome<void> AudioRecordingManager::update_selected_device() {
  invalidate_device_caches();
  std::lock_guard state(state_mutex_);
  if (state_ != State::Idle) {
    // Parking now would end the running recording and lose what it holds: it keeps its
    // microphone, and the new one is taken when it ends.
    device_change_pending_ = true;
    LOG_INFO("Microphone change takes effect when the current recording ends");
    return {};
  }
  std::lock_guard lock(stream_open_mutex_);
  if (!stream_open_) return {};
  ++close_generation_;
  // Parking and reopening share one hold of the lock, so no other open or park can slip in
  // between.
  park_stream_locked();
  return open_stream_locked();
}

// Runs from after_recording, with state_mutex_ held and state_ already Idle, so parking loses no
// samples.
void AudioRecordingManager::apply_pending_device_change() {
  device_change_pending_ = false;
  invalidate_device_caches();
  ++close_generation_;
  std::lock_guard lock(stream_open_mutex_);
  if (!stream_open_) return;
  park_stream_locked();
  if (mode() != MicrophoneMode::AlwaysOn) return;  // the next start opens the new device
  // The finished recording is not affected by a failure, which is only logged; the stream stays
  // closed and the next start tries again.
  if (auto reopened = open_stream_locked(); !reopened) {
    LOG_WARN("Could not open the newly selected microphone: {}", reopened.error().text);
  }
}

// With the stream closed only the recorder is told, and without a recorder nothing happens, as
// ensure_recorder reads the setting later. If the reopen fails, the recorder gets its former
// channel back and the stream stays parked.
Outcome<void> AudioRecordingManager::update_selected_channel(std::optional<std::uint16_t> channel) {
  std::lock_guard state(state_mutex_);
  if (state_ != State::Idle) {
    return std::unexpected(
        CaptureError{CaptureErrorCode::AlreadyRecording, "Cannot change the input channel while recording"});
  }
  // The way back is taken from the stored setting, so the caller must not save the new channel
  // before this succeeds.
  const auto previous = deps_.settings.get_settings().selected_channel;
  const bool was_open = stream_open();
  if (was_open) {
    ++close_generation_;
    park_stream();
  }
  auto select = [this](std::optional<std::uint16_t> c) {
    std::lock_guard rec(recorder_mutex_);
    if (recorder_) recorder_->select_channel(c ? std::optional<unsigned>(*c) : std::nullopt);
  };
  select(channel);
  if (was_open) {
    if (auto opened = open_stream(); !opened) {
      select(previous);
      return opened;
    }
  }
  return {};
}

// The state lock is held throughout, so two starts cannot both pass the Idle check. A stop still
// winding down also answers AlreadyRecording.
Outcome<AudioRecordingManager::Started> AudioRecordingManager::try_start_recording(const std::string& binding_id) {
  std::lock_guard state(state_mutex_);
  if (state_ != State::Idle) return std::unexpected(CaptureError{CaptureErrorCode::AlreadyRecording, "Already recording"});
  // Keeps a pending lazy close from parking the stream under this recording.
  ++close_generation_;
  if (auto opened = open_stream(); !opened) {
    LOG_ERROR("Failed to open microphone stream: {}", opened.error().text);
    return std::unexpected(opened.error());
  }
  std::optional<audio_toolkit::audio::ReadySignal> ready;
  {
    std::lock_guard rec(recorder_mutex_);
    if (!recorder_) return std::unexpected(CaptureError{CaptureErrorCode::Internal, "Recorder not available"});
    auto started = recorder_->start(0);
    if (!started) {
      return std::unexpected(CaptureError{started.error().code, "Failed to start recorder: " + started.error().text});
    }
    ready.emplace(std::move(*started));
  }
  // Raised only after the recorder has started; a failed start leaves the epoch and state_ as they
  // were.
  const std::uint64_t epoch = ++recording_epoch_;
  capture_running_ = true;
  state_ = State::Recording;
  binding_id_ = binding_id;
  is_recording_ = true;
  LOG_DEBUG("Recording requested for binding {}", binding_id);
  return Started{std::move(*ready), epoch};
}

// Called with state_mutex_ held and state_ Idle. A pending device change goes first because it
// parks the stream itself; otherwise always-on keeps the stream open and on-demand parks it, now
// or after the delay.
void AudioRecordingManager::after_recording() {
  if (device_change_pending_) {
    apply_pending_device_change();
    return;
  }
  if (mode() != MicrophoneMode::OnDemand) return;
  if (deps_.settings.get_settings().lazy_stream_close) {
    schedule_lazy_close();
  } else {
    park_stream();
  }
}

// None means that this binding was not recording or that a cancel came; an empty vector means that
// nothing was captured or the recorder failed. cancel_seen is the cancel_generation the caller
// read beforehand, and any other value later counts as a cancel.
std::optional<std::vector<float>> AudioRecordingManager::stop_recording(const std::string& binding_id,
                                                                        std::uint64_t cancel_seen) {
  // Raised first, so that a mute still on its way for this recording finds a different epoch and
  // does nothing.
  ++recording_epoch_;
  {
    std::lock_guard state(state_mutex_);
    if (state_ != State::Recording || binding_id_ != binding_id) return std::nullopt;
    // The state lock is released during the wait and the recorder's stop. Stopping refuses new
    // starts meanwhile and tells cancel_recording to leave the samples to this call.
    state_ = State::Stopping;
  }
  const auto extra_ms = std::min(deps_.settings.get_settings().extra_recording_buffer_ms, MAX_EXTRA_RECORDING_BUFFER_MS);
  if (extra_ms > 0) {
    LOG_DEBUG("Extra recording buffer: sleeping {}ms before stopping", extra_ms);
    std::unique_lock state(state_mutex_);
    const bool cancelled =
        deps_.clock.wait_until(state, stop_wait_, deps_.clock.now() + std::chrono::milliseconds(extra_ms),
                               [&] { return cancel_generation_.load() != cancel_seen; });
    if (cancelled) LOG_DEBUG("Recording stop cancelled during extra buffer");
  }
  // Stays empty when the recorder is missing or fails; the state still returns to Idle below, so
  // the next start is not blocked.
  std::vector<float> samples;
  {
    std::lock_guard rec(recorder_mutex_);
    if (!recorder_) {
      LOG_ERROR("Recorder not available");
    } else if (auto stopped = recorder_->stop(); !stopped) {
      LOG_ERROR("stop() failed: {}", stopped.error().text);
    } else {
      samples = std::move(*stopped);
    }
  }
  capture_running_ = false;
  {
    std::lock_guard state(state_mutex_);
    state_ = State::Idle;
    is_recording_ = false;
    // Still under the state lock: a start that took it in between would have the stream
    // it just opened parked under its recording.
    after_recording();
  }
  // Tested again because a cancel can also arrive after the wait, while the recorder is stopping.
  if (cancel_generation_.load() != cancel_seen) {
    LOG_DEBUG("Recording stop cancelled; discarding captured samples");
    return std::nullopt;
  }
  // 8000 samples grow to 20000 with silence at the end; 16000 or more stay as they are, and none
  // stay none.
  if (!samples.empty() && samples.size() < PAD_BELOW) samples.resize(PADDED_LENGTH, 0.0F);
  return samples;
}

// While Recording, the capture is ended here and its samples are returned. While Stopping, the
// raised generation makes stop_recording discard them and this returns none. When idle only the
// counters move.
std::optional<std::vector<float>> AudioRecordingManager::cancel_recording() {
  const bool was_recording = is_recording_.load();
  ++recording_epoch_;
  // Raised before the lock and the notify below, so the wait in stop_recording either sees the new
  // value in its test or is woken to see it.
  ++cancel_generation_;
  std::optional<std::vector<float>> samples;
  {
    std::lock_guard state(state_mutex_);
    stop_wait_.notify_all();
    if (state_ == State::Stopping) {
      LOG_DEBUG("Cancellation requested while recording is stopping");
    } else if (state_ == State::Recording) {
      state_ = State::Idle;
      is_recording_ = false;
      {
        std::lock_guard rec(recorder_mutex_);
        if (recorder_) {
          if (auto stopped = recorder_->stop()) samples = std::move(*stopped);
        }
      }
      capture_running_ = false;
      after_recording();
    }
  }
  if (!was_recording) return std::nullopt;
  return samples;
}

// Needs an open stream and the epoch of the running recording. Holding stream_open_mutex_ keeps
// the stream from being parked between the checks and the mute.
void AudioRecordingManager::apply_mute(std::uint64_t epoch) {
  if (!deps_.settings.get_settings().mute_while_recording) return;
  std::lock_guard open(stream_open_mutex_);
  std::lock_guard lock(mute_mutex_);
  if (!stream_open_ || mute_.applied) return;
  // A mute arriving after its recording ended would silence the output with no stop left to lift
  // it.
  if (!is_recording_.load() || recording_epoch_.load() != epoch) return;
  mute_.prev_muted.reset();
  muted_device_ = NO_MUTED_DEVICE;
  if (auto out = deps_.host.default_output()) {
    if (auto muted = deps_.host.output_muted(out->id)) {
      mute_.prev_muted = *muted;
      // Written only if the output was audible, so that recovery never unmutes what the user had
      // muted, and before the mute itself, so a crash in between leaves at most a needless unmute.
      if (auto marker = marker_path(); !*muted && marker) {
        // Best effort: without the marker only the crash recovery is lost.
        (void)fsutil::atomic_write(*marker, "");
      }
    }
    // Remembered so that the restore reaches this device even if the default output changes during
    // the recording.
    muted_device_ = out->id;
    (void)deps_.host.set_output_muted(out->id, true);
  }
  mute_.applied = true;
  LOG_DEBUG("Mute applied (prev_muted={})", opt_bool(mute_.prev_muted));
}

void AudioRecordingManager::remove_mute() {
  remove_mute_locked(true);
}

// Takes mute_mutex_ itself and returns at once when no mute is applied, so the open and park paths
// can call it freely.
void AudioRecordingManager::remove_mute_locked(bool log) {
  std::lock_guard lock(mute_mutex_);
  if (!mute_.applied) return;
  restore_output_mute(mute_.prev_muted);
  mute_.applied = false;
  if (log) LOG_DEBUG("Mute removed (restored prev_muted={})", opt_bool(mute_.prev_muted));
}

void AudioRecordingManager::restore_output_mute(std::optional<bool> prev_muted) {
  // An output that was muted before stays muted. An unreadable earlier state counts as audible, so
  // the output is unmuted rather than left silent.
  if (prev_muted != true) {
    std::uint64_t device = muted_device_.exchange(NO_MUTED_DEVICE);
    if (device == NO_MUTED_DEVICE) {
      if (auto out = deps_.host.default_output()) device = out->id;
    }
    if (device != NO_MUTED_DEVICE) {
      (void)deps_.host.set_output_muted(static_cast<platform::AudioDeviceId>(device), false);
    }
  }
  // Removed after the unmute: a crash between the two still leaves the marker for the next start.
  if (auto marker = marker_path()) {
    std::error_code ec;
    std::filesystem::remove(*marker, ec);
  }
}

// Tries the clamshell microphone if the lid is shut, else the selected one, and takes the system
// default when none is set or the wanted name is not found. Whatever comes out, an internal
// microphone then gives way to the lid fallback if there is one.
ResolvedDevice AudioRecordingManager::resolve_device(const settings::AppSettings& settings) {
  ResolvedDevice out;
  std::optional<std::string> wanted;
  bool from_selection = false;
  if (settings.clamshell_microphone) {
    const auto t0 = deps_.clock.now();
    const bool closed = platform::lid_closed(deps_.lid);
    LOG_DEBUG("device resolve: clamshell_check={} (clamshell={})", dur(deps_.clock.now() - t0), closed);
    if (closed) wanted = settings.clamshell_microphone;
  }
  if (!wanted && settings.selected_microphone) {
    wanted = settings.selected_microphone;
    from_selection = true;
  }
  if (!wanted) LOG_DEBUG("device resolve: no mic configured -> system default");

  std::optional<InputDevice> found;
  if (wanted) {
    {
      std::lock_guard lock(device_cache_mutex_);
      // A hit skips the listing, so the id may be stale; open_stream_locked handles that by
      // clearing the cache and resolving again.
      if (device_cache_ && device_cache_->first == *wanted) {
        LOG_DEBUG("device resolve: cache hit for '{}'", *wanted);
        found = device_cache_->second;
      }
    }
    if (!found) {
      const auto t0 = deps_.clock.now();
      auto devices = list_input_devices(deps_.host);
      if (!devices) {
        LOG_DEBUG("Failed to list devices, using default: {}", devices.error());
      } else {
        auto it = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.name == *wanted; });
        if (it != devices->end()) {
          found = it->device;
          std::lock_guard lock(device_cache_mutex_);
          device_cache_ = std::pair{*wanted, it->device};
        }
      }
      LOG_DEBUG("device resolve: enumerate={} (found={})", dur(deps_.clock.now() - t0), found.has_value());
      // A failed listing does not prove that the microphone is gone, and a missing clamshell
      // microphone is not reported, so neither resets the selection.
      if (!found && from_selection && devices) out.vanished_selection = *wanted;
    }
  }
  if (!found) {
    auto def = deps_.host.default_input();
    // The device stays empty here, while vanished_selection may already be set.
    if (!def) return out;
    found = InputDevice{def->id, true};
  }
  out.device = found;
  if (device_is_internal_mic(*found)) {
    if (auto other = lid_fallback()) out.device = other;
  }
  return out;
}

// None when the lid is open, the inputs cannot be listed or no input qualifies. Opening the lid
// empties the cache, so the next closing chooses and logs again.
std::optional<InputDevice> AudioRecordingManager::lid_fallback() {
  std::lock_guard lock(lid_cache_mutex_);
  if (!platform::lid_closed(deps_.lid)) {
    lid_cache_.reset();
    return std::nullopt;
  }
  auto ids = all_device_ids(deps_.host);
  // Both id lists must exist and match; when the ids cannot be read, the choice is made anew.
  if (lid_cache_ && ids && lid_cache_->device_ids && *lid_cache_->device_ids == *ids) return lid_cache_->fallback;
  auto devices = list_input_devices(deps_.host);
  // Returns without touching the cache, so the next call lists again.
  if (!devices) return std::nullopt;
  const auto preferred = deps_.settings.get_settings().selected_microphone;
  const DeviceEntry* chosen = pick_closed_lid_fallback(*devices, preferred);
  std::optional<InputDevice> fallback;
  if (chosen) fallback = chosen->device;
  // Taken from the old entry before it is replaced: the messages below appear when the choice
  // changes, not at each call.
  const bool had_fallback = lid_cache_ && lid_cache_->fallback;
  if (chosen && (!had_fallback || *lid_cache_->fallback != *fallback)) {
    LOG_INFO("Lid closed: recording from '{}' instead of the internal mic, which records silence with the lid shut",
             chosen->name);
  } else if (!chosen && (!lid_cache_ || had_fallback)) {
    LOG_WARN("Lid closed: no input besides the internal mic, which may record silence");
  }
  lid_cache_ = LidCacheEntry{std::move(ids), fallback};
  return fallback;
}

// Clears only the id found by name; the lid choice stays.
void AudioRecordingManager::forget_resolved_device() {
  std::lock_guard lock(device_cache_mutex_);
  device_cache_.reset();
}

settings::AppSettings AudioRecordingManager::current_settings() const {
  return deps_.settings.get_settings();
}

// The two locks are taken one after the other, not nested, as the first is released when
// forget_resolved_device returns.
void AudioRecordingManager::invalidate_device_caches() {
  forget_resolved_device();
  std::lock_guard lock(lid_cache_mutex_);
  lid_cache_.reset();
}

}  // namespace managers::audio
