#include "managers/audio/warm_watcher.hpp"

#include <exception>
#include <string>

#include "audio_toolkit/audio/input_stream.hpp"
#include "logging/log.hpp"
#include "managers/audio/recording_manager.hpp"
#include "platform/permissions.hpp"
#include "settings/app_settings.hpp"
#include "utils/debug_fmt.hpp"

namespace managers::audio {
namespace {

std::string dur(utils::Clock::Duration d) {
  return utils::debug_duration(d);
}

}  // namespace

WarmWatcher::WarmWatcher(AudioRecordingManager& manager, utils::Clock& clock, WarmWatcherOptions options)
    : manager_(manager),
      clock_(clock),
      options_(std::move(options)),
      snapshot_(device_snapshot(manager.host(), manager.lid())),
      pending_(WARM_LAUNCH) {}

bool WarmWatcher::beat(const std::function<bool()>& sleep) {
  if (pending_) warm_step();
  // The wall clock keeps running while the machine sleeps; the monotonic one may not.
  const auto before = clock_.wall_now();
  if (!sleep()) return false;
  if (options_.pet_tick) options_.pet_tick();
  const auto after = clock_.wall_now();
  const auto gap = after > before ? after - before : utils::Clock::WallTime::duration::zero();
  DeviceSnapshot next = device_snapshot(manager_.host(), manager_.lid());
  if (auto reason = change_reason(next, std::chrono::duration_cast<utils::Clock::Duration>(gap))) pending_ = reason;
  // Replaced in every case, so a change that came with a wake is not reported again.
  snapshot_ = std::move(next);
  return true;
}

std::optional<std::string_view> WarmWatcher::change_reason(const DeviceSnapshot& next,
                                                           utils::Clock::Duration gap) const {
  if (gap > WAKE_GAP) return WARM_WAKE;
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

void WarmWatcher::warm_step() {
  // Until the user grants the microphone the reason waits; a grant warms at the next beat.
  if (options_.permissions && options_.permissions->microphone_status() != platform::MicStatus::Authorised) return;
  if (manager_.mode() == MicrophoneMode::AlwaysOn) {
    pending_.reset();  // the stream is open there and needs no warming
    return;
  }
  // A live or lazily closing stream is not disturbed; the reason waits for its park.
  if (manager_.is_recording() || manager_.stream_open()) return;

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
  // A failure too waits for the next change rather than retrying every beat.
  pending_.reset();
}

void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop,
                       WarmWatcherOptions options) {
  try {
    WarmWatcher watcher(manager, clock, std::move(options));
    while (watcher.beat([&] { return stop.sleep_for(clock, WARM_WATCH_PERIOD); })) {
    }
  } catch (const std::exception& e) {
    LOG_ERROR("Microphone warm watcher stopped: {}", e.what());
  } catch (...) {
    LOG_ERROR("Microphone warm watcher stopped: unknown error");
  }
}

}  // namespace managers::audio
