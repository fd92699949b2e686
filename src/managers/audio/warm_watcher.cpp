#include "managers/audio/warm_watcher.hpp"

#include <exception>
#include <string>

#include "audio_toolkit/audio/input_stream.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "platform/permissions.hpp"
#include "platform/session_events.hpp"
#include "settings/app_settings.hpp"
#include "utils/debug_fmt.hpp"

namespace managers::audio {
namespace {

std::string dur(utils::Clock::Duration d) {
  return utils::debug_duration(d);
}

}  // namespace

WarmWatcher::WarmWatcher(AudioRecordingManager& manager, utils::Clock& clock, WarmWatcherOptions options,
                         std::function<void()> ring)
    : manager_(manager), clock_(clock), options_(std::move(options)), pending_(WARM_LAUNCH) {
  // Subscribed before the first snapshot, so no change falls between the two.
  devices_ = manager_.host().watch_devices(ring);
  lid_ = manager_.lid().watch(ring);
  if (options_.permissions) grant_ = options_.permissions->watch_microphone(ring);
  if (options_.session) {
    session_ = options_.session->subscribe([ring, woke = system_woke_](const platform::SessionEvent& event) {
      if (event.kind != platform::SessionEvent::Kind::Sleep || event.on) return;
      woke->store(true);
      ring();
    });
  }
  if (options_.pet.watch) pet_ = options_.pet.watch(ring);
  snapshot_ = device_snapshot(manager_.host(), manager_.lid());
}

bool WarmWatcher::pass(const Wait& wait) {
  const Held held = pending_ ? warm_step() : Held::No;
  const auto mono_before = clock_.now();
  // The wall clock keeps running while the machine sleeps; the monotonic one does not.
  const auto wall_before = clock_.wall_now();
  if (!beat_needed(held)) {
    beat_due_.reset();
  } else if (!beat_due_) {
    beat_due_ = mono_before + WARM_WATCH_PERIOD;
  }
  if (!wait(beat_due_)) return false;
  const auto mono_after = clock_.now();
  if (beat_due_ && mono_after >= *beat_due_) {
    beat_due_.reset();
    if (options_.pet.wanted && options_.pet.tick && options_.pet.wanted()) options_.pet.tick();
  }
  const auto wall_gap = std::chrono::duration_cast<utils::Clock::Duration>(clock_.wall_now() - wall_before);
  const bool woke = system_woke_->exchange(false) || wall_gap - (mono_after - mono_before) > WAKE_JUMP;
  DeviceSnapshot next = device_snapshot(manager_.host(), manager_.lid());
  if (auto reason = change_reason(next, woke)) pending_ = reason;
  // Replaced in every case, so a change that came with a wake is not reported again.
  snapshot_ = std::move(next);
  return true;
}

bool WarmWatcher::beat_needed(Held held) const {
  if (options_.pet.wanted && options_.pet.wanted()) return true;
  if (!devices_) return true;
  // The stream's park is announced to no one; a lazy close keeps it at most 30 s.
  if (held == Held::ForPark) return true;
  return held == Held::ForGrant && !grant_;
}

std::optional<std::string_view> WarmWatcher::change_reason(const DeviceSnapshot& next, bool woke) const {
  if (woke) return WARM_WAKE;
  // The generation refines a readable list (same ids, yet a device or the server came
  // back); without a list, as with more devices than it holds, nothing is compared.
  if (next.device_ids != snapshot_.device_ids ||
      (next.device_ids && next.list_generation != snapshot_.list_generation)) {
    return WARM_DEVICE_LIST;
  }
  if (next.default_input_ok != snapshot_.default_input_ok ||
      (next.default_input_ok && next.default_input != snapshot_.default_input)) {
    return WARM_DEFAULT_INPUT;
  }
  if (next.lid_closed != snapshot_.lid_closed) return WARM_LID;
  return std::nullopt;
}

WarmWatcher::Held WarmWatcher::warm_step() {
  // Until the user grants the microphone the reason waits; a grant warms at the next pass.
  if (options_.permissions && options_.permissions->microphone_status() != platform::MicStatus::Authorised) {
    return Held::ForGrant;
  }
  if (manager_.mode() == MicrophoneMode::AlwaysOn) {
    pending_.reset();  // the stream is open there and needs no warming
    return Held::No;
  }
  // A live or lazily closing stream is not disturbed; the reason waits for its park.
  if (manager_.is_recording() || manager_.stream_open()) return Held::ForPark;

  const auto started = clock_.now();
  manager_.forget_resolved_device();
  const ResolvedDevice resolved = manager_.resolve_device(manager_.current_settings());
  const auto resolve_time = clock_.now() - started;
  std::optional<std::string> failure;
  if (auto ensured = manager_.ensure_recorder(); !ensured) {
    failure = ensured.error().text;
  } else if (auto cache = manager_.config_cache(); !cache) {
    failure = "no recorder";
  } else if (auto warmed = audio_toolkit::audio::warm_config(manager_.host(), *cache, resolved.device); !warmed) {
    failure = warmed.error();
  }
  const auto total = clock_.now() - started;
  LOG_INFO("mic pre-warm ({}) in {}: device_resolve={} config={}{}", *pending_, dur(total), dur(resolve_time),
           dur(total - resolve_time), failure ? " (failed: " + *failure + ")" : std::string());
  // A failure too waits for the next change rather than retrying every pass.
  pending_.reset();
  return Held::No;
}

void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop,
                       WarmWatcherOptions options) {
  try {
    WarmWatcher watcher(manager, clock, std::move(options), [&stop] { stop.wake(); });
    const WarmWatcher::Wait wait = [&](std::optional<utils::Clock::Instant> deadline) {
      return deadline ? stop.sleep_for(clock, *deadline - clock.now()) : stop.sleep_until_woken();
    };
    while (watcher.pass(wait)) {
    }
  } catch (const std::exception& e) {
    LOG_ERROR("Microphone warm watcher stopped: {}", e.what());
  } catch (...) {
    LOG_ERROR("Microphone warm watcher stopped: unknown error");
  }
}

}  // namespace managers::audio
