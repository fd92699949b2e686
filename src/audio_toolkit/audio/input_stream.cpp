/*
 * Turns an input device id into a playing capture stream. start_input_stream takes its
 * configuration from the shared one-entry cache when that still fits the device, otherwise from
 * choose_input_config; it then creates the ring, moves the producer into the data callback and
 * returns the consumer with the stream. warm_config makes the same choice ahead of time, so that a
 * later start can skip enumerating the device's ranges. The cache is written only on success, in a
 * start not before the stream plays.
 */
#include "audio_toolkit/audio/input_stream.hpp"

#include <chrono>

#include "audio_toolkit/audio/input_callback.hpp"
#include "audio_toolkit/audio/recorder_log.hpp"
#include "utils/debug_fmt.hpp"

namespace audio_toolkit::audio {

using platform::SampleFormat;
using platform::StreamConfig;

std::optional<WarmConfigEntry> WarmConfigCache::get() const {
  // The entry is copied out while the lock is held, so a concurrent put can't change what the
  // caller received.
  std::lock_guard lock(mutex_);
  return entry_;
}

void WarmConfigCache::put(WarmConfigEntry entry) {
  // Without a name there is no key to match later, so the previous entry stays.
  if (entry.device_name.empty()) return;
  std::lock_guard lock(mutex_);
  entry_ = std::move(entry);
}

void WarmConfigCache::clear() {
  std::lock_guard lock(mutex_);
  entry_.reset();
}

namespace {

// Higher ranks win in choose_input_config. Formats not listed share rank 1, so they are still
// usable when nothing better fits the rate.
int format_rank(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return 4;
    case SampleFormat::I16: return 3;
    case SampleFormat::I32: return 2;
    default: return 1;
  }
}

using Clock = std::chrono::steady_clock;

// The cached configuration when it names this device and the device still runs at the
// cached rate (an unreadable rate keeps the entry).
std::optional<StreamConfig> cached_config(platform::AudioHost& host, const WarmConfigCache& cache,
                                          platform::AudioDeviceId device, const std::string& name) {
  auto entry = cache.get();
  if (!entry || name.empty() || entry->device_name != name) return std::nullopt;
  // An entry at 48000 for a device now running at 44100 is a miss. It isn't cleared here; the next
  // successful start overwrites it.
  if (auto rate = host.nominal_sample_rate(device); rate && *rate != entry->config.sample_rate) {
    return std::nullopt;
  }
  return entry->config;
}

void log_channel_choice(std::optional<unsigned> selected, unsigned channels) {
  if (!selected) {
    LOG_INFO("Averaging all {} input channels", channels);
  } else if (*selected < channels) {
    // Channels are 0-based in the code and 1-based in the log: index 0 prints as 1.
    LOG_INFO("Using selected input channel: {}", *selected + 1);
  } else {
    LOG_WARN("Selected input channel {} is out of range for a {}-channel device; averaging all "
             "channels instead",
             *selected + 1, channels);
  }
}

CaptureError failure(const platform::PlatformError& error, std::string_view prefix) {
  return {capture_code_of(error), std::string(prefix) + error.detail};
}

}  // namespace

platform::PResult<StreamConfig> choose_input_config(platform::AudioHost& host,
                                                        platform::AudioDeviceId device) {
  // Supplies both the rate to match and the fallback result; its failure is the only error this
  // function returns.
  auto fallback = host.default_input_config(device);
  if (!fallback) return fallback;
  auto ranges = host.input_config_ranges(device);
  if (!ranges) {
    LOG_WARN("Could not enumerate input configs ({}), using device default", ranges.error().detail);
    return fallback;
  }
  const std::uint32_t rate = fallback->sample_rate;
  const platform::StreamConfigRange* kept = nullptr;
  for (const auto& range : *ranges) {
    // Both bounds are inclusive: a rate of 48000 fits 44100–48000 but not 8000–44100.
    if (range.min_sample_rate > rate || range.max_sample_rate < rate) continue;
    // The strict comparison keeps the first of equal ranks: I16, F32, F32 ends on the second
    // range.
    if (!kept || format_rank(range.sample_format) > format_rank(kept->sample_format)) kept = &range;
  }
  if (!kept) {
    LOG_WARN("No supported config matched device default rate {}, using default config", rate);
    return fallback;
  }
  // Channel count and buffer size come from the chosen range, so they may differ from the device
  // default's.
  return StreamConfig{kept->buffer_size, rate, kept->channels, kept->sample_format};
}

std::expected<void, std::string> warm_config(platform::AudioHost& host, WarmConfigCache& cache,
                                             std::optional<InputDevice> device) {
  if (!device) {
    auto fallback = host.default_input();
    if (!fallback) return std::unexpected(std::string("No input device found"));
    device = InputDevice{fallback->id, true};
  }
  // A failed name lookup isn't an error: put drops the empty name, and warming succeeds with
  // nothing cached.
  std::string name = host.device_name(device->id).value_or("");
  auto config = choose_input_config(host, device->id);
  if (!config) return std::unexpected(config.error().detail);
  cache.put({std::move(name), *config});
  return {};
}

std::expected<CaptureStream, CaptureError> start_input_stream(platform::AudioHost& host,
                                                             WarmConfigCache& cache,
                                                             const StreamRequest& request) {
  const auto fetch_start = Clock::now();
  const platform::AudioDeviceId id = request.device.id;
  const std::string name = host.device_name(id).value_or("");
  auto cached = cached_config(host, cache, id, name);
  const bool from_cache = cached.has_value();
  StreamConfig config;
  if (cached) {
    config = *cached;
  } else {
    auto chosen = choose_input_config(host, id);
    if (!chosen) return std::unexpected(failure(chosen.error(), "Failed to fetch preferred config: "));
    config = *chosen;
  }
  const auto fetch_config = Clock::now() - fetch_start;

  // A reported count of 0 is treated as 1, so the callback state never holds zero channels.
  const unsigned channels = std::max<unsigned>(config.channels, 1);
  LOG_INFO("Using device: {}\nSample rate: {}\nChannels: {}\nFormat: {}", name, config.sample_rate,
           config.channels, platform::sample_format_name(config.sample_format));
  log_channel_choice(request.selected_channel, channels);

  const auto build_start = Clock::now();
  // The capacity is twice the sample rate, 96000 at 48000 Hz; the cast makes the multiplication
  // run in size_t.
  auto [producer, consumer] = CaptureRing::create(2 * static_cast<std::size_t>(config.sample_rate));
  InputCallbackState state;
  // Must agree with log_channel_choice: with 2 channels, index 1 is used, while index 2 turns
  // selection off.
  state.use_channel = request.selected_channel && *request.selected_channel < channels;
  state.channel_index = request.selected_channel.value_or(0);
  state.producer = std::move(producer);
  state.transport = request.transport;
  state.channels = channels;
  auto data = make_input_data_fn(config.sample_format, std::move(state));
  if (!data) {
    return std::unexpected(CaptureError{CaptureErrorCode::Unsupported,
                                        fmt::format("Unsupported sample format: {}",
                                                    platform::sample_format_name(config.sample_format))});
  }
  auto stream = host.build_input_stream(id, config, std::move(*data),
                                        make_input_error_fn(request.stream_failed));
  if (!stream) return std::unexpected(failure(stream.error(), "Failed to build input stream: "));
  const auto build_stream = Clock::now() - build_start;

  const auto play_start = Clock::now();
  // On failure the local stream is destroyed on return and the cache stays untouched.
  if (auto played = (*stream)->play(); !played) {
    return std::unexpected(failure(played.error(), "Failed to start microphone stream: "));
  }
  const auto play = Clock::now() - play_start;
  LOG_DEBUG("mic worker init: fetch_config={} (cached={}) build_stream={} play={}",
            utils::debug_duration(fetch_config), from_cache,
            utils::debug_duration(build_stream), utils::debug_duration(play));
  // Stored only now, so a configuration that failed to build or play is never remembered by a
  // start.
  if (!from_cache) cache.put({name, config});
  return CaptureStream{std::move(*stream), config.sample_rate, std::move(consumer)};
}

}  // namespace audio_toolkit::audio
