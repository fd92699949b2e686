#pragma once
// The microphone warm watcher: it looks at the audio devices, the default input, the lid
// and the clocks whenever one of them may have changed, and after a change (and once at
// launch) resolves the input device again and chooses its stream configuration ahead of
// time, so that the next on-demand opening of the microphone is fast. It never opens or
// parks the stream: a live stream whose device changed is dealt with by the next open.
//
// It sleeps until something rings: the audio host's device events, the lid's, the
// microphone grant's, the session waking from sleep and the pet raising its wake watch.
// A 2 s beat runs only while something has to be looked at again on time: the pet waits
// for the user's return (it gets a wake tick every beat), a reason waits for the stream
// to park or for a grant nobody announces, or the host cannot tell of device changes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "managers/audio/device_snapshot.hpp"
#include "platform/subscription.hpp"
#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace platform {
class Permissions;
class SessionEvents;
}  // namespace platform

namespace managers::audio {

inline constexpr std::chrono::seconds WARM_WATCH_PERIOD{2};
// A beat whose wall-clock gap exceeds this slept through a system sleep.
inline constexpr std::chrono::seconds WAKE_GAP{12};
// The same rule for a wait of any length: the monotonic clock stands still while the
// machine sleeps, so a wall clock that ran this much further than it means a sleep (or a
// wall clock set forward), exactly as a gap over WAKE_GAP does for one beat.
inline constexpr std::chrono::seconds WAKE_JUMP = WAKE_GAP - WARM_WATCH_PERIOD;

// Why a pre-warm runs; the texts appear in its log line.
inline constexpr std::string_view WARM_LAUNCH = "launch";
inline constexpr std::string_view WARM_WAKE = "wake";
inline constexpr std::string_view WARM_DEVICE_LIST = "device list changed";
inline constexpr std::string_view WARM_DEFAULT_INPUT = "default input changed";
inline constexpr std::string_view WARM_LID = "lid";

class AudioRecordingManager;

// The desktop pet's wake ticks. All three unset: no pet.
struct PetWakeTicks {
  // The pet waits for the user's return; any thread.
  std::function<bool()> wanted;
  // Sends one tick, unless a dictation or the quiet window after one is in the way.
  std::function<void()> tick;
  // Calls `raised` (on any thread; it must only post) whenever `wanted` may have turned
  // true, while the subscription lives.
  std::function<platform::Subscription(std::function<void()> raised)> watch;
};

struct WarmWatcherOptions {
  // Null: the platform has no microphone permission to wait for.
  platform::Permissions* permissions = nullptr;
  // Null: a sleep is seen from the clocks alone.
  platform::SessionEvents* session = nullptr;
  PetWakeTicks pet;
};

// The watcher's state between passes. Used by one thread only, apart from `ring`.
class WarmWatcher {
 public:
  // Until the next event, or until the deadline when one is given; false: the watcher
  // stops.
  using Wait = std::function<bool(std::optional<utils::Clock::Instant> deadline)>;

  // Subscribes to every source, each calling `ring` (any thread; must only post and
  // outlive the watcher), then takes the first snapshot; "launch" is pending.
  WarmWatcher(AudioRecordingManager& manager, utils::Clock& clock, WarmWatcherOptions options,
              std::function<void()> ring);

  // One pass: the pre-warm when a reason is pending, then `wait` (false: answered here as
  // false), the pet tick when the beat is due, a new snapshot and its reason.
  bool pass(const Wait& wait);

  std::optional<std::string_view> pending_reason() const { return pending_; }

 private:
  enum class Held : std::uint8_t { No, ForGrant, ForPark };
  Held warm_step();
  bool beat_needed(Held held) const;
  std::optional<std::string_view> change_reason(const DeviceSnapshot& next, bool woke) const;

  AudioRecordingManager& manager_;
  utils::Clock& clock_;
  WarmWatcherOptions options_;
  DeviceSnapshot snapshot_;
  std::optional<std::string_view> pending_;
  std::optional<utils::Clock::Instant> beat_due_;
  // Set by the session's wake notice, which may come after the watcher is gone.
  std::shared_ptr<std::atomic<bool>> system_woke_ = std::make_shared<std::atomic<bool>>(false);
  // Last, so they are dropped first.
  std::optional<platform::Subscription> devices_;
  std::optional<platform::Subscription> lid_;
  std::optional<platform::Subscription> grant_;
  std::optional<platform::Subscription> session_;
  std::optional<platform::Subscription> pet_;
};

// Thread body; returns once `stop` is set. `stop` is this thread's own: the watcher's
// sources wake it. Catches everything.
void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop,
                       WarmWatcherOptions options = {});

}  // namespace managers::audio
