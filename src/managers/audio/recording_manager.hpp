#pragma once
// The application-wide owner of the microphone: which device the recorder opens, whether
// the stream stays open between recordings (always-on) or only around them (on demand,
// parked at once or 30 s after a recording), starting, stopping and cancelling
// recordings, and the output mute while a recording runs.
//
// Lock order, outermost first: (lazy-close target →) state → stream_open → mute or
// recorder → lid_cache.
// device_cache is taken alone. Start, the channel and the device change hold state across the open,
// and the lazy close, the stop and the cancel hold it across the park (or the scheduling
// of the lazy close), so no park lands under a starting recording.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio_toolkit/audio/recorder.hpp"
#include "managers/audio/device_snapshot.hpp"
#include "managers/audio/devices.hpp"
#include "managers/audio/frame_sink.hpp"
#include "platform/audio_host.hpp"
#include "platform/lid.hpp"
#include "utils/clock.hpp"

namespace settings {
class SettingsStore;
class Emitter;
struct AppSettings;
}  // namespace settings

namespace managers::audio {

enum class MicrophoneMode { AlwaysOn, OnDemand };

inline constexpr std::chrono::seconds LAZY_CLOSE_DELAY{30};
// Upper bound of the extra recording time at use (the most the settings page offers); the
// stored setting is left as it is. A longer wait would keep the microphone open after the
// release, and a huge one overflows the deadline into no wait at all.
inline constexpr std::uint64_t MAX_EXTRA_RECORDING_BUFFER_MS = 1'500;
inline constexpr const char* MUTE_MARKER_NAME = "muted-by-mirn";

// The code is what callers branch on; the text is what they show or log.
using audio_toolkit::audio::CaptureError;
using audio_toolkit::audio::CaptureErrorCode;
template <typename T>
using Outcome = std::expected<T, CaptureError>;

struct ResolvedDevice {
  std::optional<InputDevice> device;  // none: the system default
  std::optional<std::string> vanished_selection;
};

struct MuteState {
  bool applied = false;
  std::optional<bool> prev_muted;
};

struct ManagerDeps {
  platform::AudioHost& host;
  platform::Lid& lid;
  settings::SettingsStore& settings;
  settings::Emitter& emitter;
  utils::Clock& clock;
  // The application data folder; none: no mute marker is written or deleted.
  std::optional<std::filesystem::path> data_dir;
  audio_toolkit::audio::LevelCallback level_callback;  // may be empty: no level meter
  // Shared with start-up, which registers it; every recorded frame is pushed to it.
  std::shared_ptr<FrameSink> stream_router;  // may be null
  // Runs the lazy close off the clock's timer thread; false when it could not start.
  // Empty: on the thread that reaches the deadline.
  std::function<bool(std::function<void()>)> spawn_blocking;
};

class AudioRecordingManager {
 public:
  // Reads the mode from the settings; opens nothing (see open_at_start).
  explicit AudioRecordingManager(ManagerDeps deps);
  ~AudioRecordingManager();
  AudioRecordingManager(const AudioRecordingManager&) = delete;
  AudioRecordingManager& operator=(const AudioRecordingManager&) = delete;

  // Always-on: opens the stream; when that fails the manager runs on demand for this run
  // (the setting is kept) and the error is answered after a warning.
  Outcome<void> open_at_start();

  Outcome<void> ensure_recorder();
  Outcome<void> open_stream();
  void park_stream();
  void schedule_lazy_close();

  Outcome<void> update_mode(MicrophoneMode mode);
  // Takes the newly selected microphone: reopens an open stream on it. During a
  // recording the recording keeps its microphone and the change applies when it ends.
  Outcome<void> update_selected_device();
  Outcome<void> update_selected_channel(std::optional<std::uint16_t> channel);

  struct Started {
    audio_toolkit::audio::ReadySignal ready;
    std::uint64_t epoch;
  };
  Outcome<Started> try_start_recording(const std::string& binding_id);
  // Blocks for the extra recording buffer. None: another binding records, nothing
  // records, or the recording was cancelled meanwhile.
  std::optional<std::vector<float>> stop_recording(const std::string& binding_id, std::uint64_t cancel_seen);
  std::optional<std::vector<float>> cancel_recording();

  // Mutes the output for the recording of `epoch` (the value its start answered). The
  // check that this recording still runs is made under the mute's lock, so a stop that
  // has moved the epoch on and removed the mute cannot be overtaken by a late mute.
  void apply_mute(std::uint64_t epoch);
  void remove_mute();

  ResolvedDevice resolve_device(const settings::AppSettings& settings);
  std::optional<InputDevice> lid_fallback();
  void invalidate_device_caches();
  // Empties only the name cache, so the next resolution enumerates again.
  void forget_resolved_device();

  // What the warm watcher needs: the recorder's configuration cache, filled without the
  // recorder's lock.
  std::shared_ptr<audio_toolkit::audio::WarmConfigCache> config_cache();

  // What the warm watcher reads through the manager.
  platform::AudioHost& host() const { return deps_.host; }
  const platform::Lid& lid() const { return deps_.lid; }
  settings::AppSettings current_settings() const;

  bool is_recording() const { return is_recording_.load(); }
  bool stream_open() const;
  MicrophoneMode mode() const;
  std::uint64_t cancel_generation() const { return cancel_generation_.load(); }
  std::uint64_t recording_epoch() const { return recording_epoch_.load(); }
  // The stop action moves the epoch on at the key release, before the stop task runs, so
  // start feedback not yet given is skipped.
  void advance_recording_epoch() { ++recording_epoch_; }

 private:
  enum class State { Idle, Recording, Stopping };
  struct LidCacheEntry {
    std::optional<std::vector<platform::AudioDeviceId>> device_ids;
    std::optional<InputDevice> fallback;
  };

  Outcome<void> open_stream_locked();
  void park_stream_locked();
  void remove_mute_locked(bool log);
  void restore_output_mute(std::optional<bool> prev_muted);
  bool device_is_internal_mic(const InputDevice& device);
  std::optional<std::filesystem::path> marker_path() const;
  void after_recording();  // on-demand: lazy close or park; a deferred device change
  void apply_pending_device_change();  // state lock held
  void lazy_close(std::uint64_t generation);
  bool lid_affects(const InputDevice& current);

  ManagerDeps deps_;

  std::mutex state_mutex_;
  State state_ = State::Idle;
  std::string binding_id_;
  bool device_change_pending_ = false;  // under state_mutex_
  std::condition_variable stop_wait_;  // wakes a stop waiting in the extra buffer

  mutable std::mutex mode_mutex_;
  MicrophoneMode mode_;

  std::mutex recorder_mutex_;
  std::unique_ptr<audio_toolkit::audio::AudioRecorder> recorder_;

  mutable std::mutex stream_open_mutex_;
  bool stream_open_ = false;

  std::atomic<bool> capture_running_{false};

  std::mutex mute_mutex_;
  MuteState mute_;
  // The output that received the mute, so the unmute reaches it even after the default
  // changed. Wider than a device id because 0 is a valid id on some servers.
  static constexpr std::uint64_t NO_MUTED_DEVICE = UINT64_MAX;
  std::atomic<std::uint64_t> muted_device_{NO_MUTED_DEVICE};

  std::atomic<std::uint64_t> close_generation_{0};
  std::atomic<std::uint64_t> cancel_generation_{0};
  std::atomic<std::uint64_t> recording_epoch_{0};
  std::atomic<bool> is_recording_{false};

  std::mutex device_cache_mutex_;
  std::optional<std::pair<std::string, InputDevice>> device_cache_;
  std::mutex lid_cache_mutex_;
  std::optional<LidCacheEntry> lid_cache_;

  std::mutex lazy_mutex_;
  std::optional<utils::Clock::CallId> lazy_call_;
  // What a scheduled lazy close reaches the manager through: cleared (under its mutex)
  // by the destructor, so a close that runs late does nothing.
  struct LazyCloseTarget {
    explicit LazyCloseTarget(AudioRecordingManager* m) : manager(m) {}
    std::mutex mutex;
    AudioRecordingManager* manager;
  };
  std::shared_ptr<LazyCloseTarget> lazy_target_ = std::make_shared<LazyCloseTarget>(this);
};

// At start-up: a marker left by a run that muted the output and never restored it is
// removed and the default output unmuted ("unmuted after a recording that ended without
// restoring audio"). No marker: nothing happens.
void recover_interrupted_mute(platform::AudioHost& host, const std::filesystem::path& data_dir);

}  // namespace managers::audio
