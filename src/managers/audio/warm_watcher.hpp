#pragma once
// The microphone warm watcher: every 2 s it looks at the audio devices, the default
// input, the lid and the wall clock, and after a change (and once at launch) resolves the
// input device again and chooses its stream configuration ahead of time, so that the
// next on-demand opening of the microphone is fast. It never opens or parks the stream:
// a live stream whose device changed is dealt with by the next open.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "managers/audio/device_snapshot.hpp"
#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace platform {
class Permissions;
}

namespace managers::audio {

inline constexpr std::chrono::seconds WARM_WATCH_PERIOD{2};
// A beat whose wall-clock gap exceeds this slept through a system sleep.
inline constexpr std::chrono::seconds WAKE_GAP{12};

// Why a pre-warm runs; the texts appear in its log line.
inline constexpr std::string_view WARM_LAUNCH = "launch";
inline constexpr std::string_view WARM_WAKE = "wake";
inline constexpr std::string_view WARM_DEVICE_LIST = "device list changed";
inline constexpr std::string_view WARM_DEFAULT_INPUT = "default input changed";
inline constexpr std::string_view WARM_LID = "lid";

class AudioRecordingManager;

struct WarmWatcherOptions {
  // Null: the platform has no microphone permission to wait for.
  const platform::Permissions* permissions = nullptr;
  // Called once per beat after the sleep; the pet decides whether it wants a wake tick.
  std::function<void()> pet_tick;
};

// The watcher's state between beats. Used by one thread only.
class WarmWatcher {
 public:
  // Takes the first snapshot; "launch" is pending.
  WarmWatcher(AudioRecordingManager& manager, utils::Clock& clock, WarmWatcherOptions options = {});

  // One beat: the pre-warm when a reason is pending, then `sleep` (false: the watcher
  // stops, answered here as false), the pet tick, a new snapshot and its reason.
  bool beat(const std::function<bool()>& sleep);

  std::optional<std::string_view> pending_reason() const { return pending_; }

 private:
  void warm_step();
  std::optional<std::string_view> change_reason(const DeviceSnapshot& next, utils::Clock::Duration gap) const;

  AudioRecordingManager& manager_;
  utils::Clock& clock_;
  WarmWatcherOptions options_;
  DeviceSnapshot snapshot_;
  std::optional<std::string_view> pending_;
};

// Thread body; returns once `stop` is set. Catches everything.
void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop,
                       WarmWatcherOptions options = {});

}  // namespace managers::audio
