/*
 * Plays the feedback sounds: sound_path turns theme and kind into a WAV path, and play_file picks
 * the output device, decodes the whole file into memory and hands the clip to the audio host with
 * the current volume. Settings are read afresh for each play. Failures travel up as text to
 * play_sound, which logs them, so callers of play_sound, play_sound_async and play_test_sound get
 * no result.
 */
#include "audio_feedback/sounds.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "fsutil/private_read.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"
#include "utils/threads.hpp"

namespace audio_feedback {
namespace {

// Samples are interleaved, so their number is frames times channels.
struct Decoded {
  std::vector<float> samples;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
};

// libsndfile reads the bytes we already hold, so it never opens the path itself.
struct MemoryFile {
  // A reference, not a copy: the string must outlive the open sound file.
  const std::string& bytes;
  sf_count_t at = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// Clamping keeps the position between 0 and the size, which memory_read relies on for its pointer.
// With 100 bytes, SEEK_END and -10 lands on 90, and SEEK_END and +10 stays at 100.
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto& f = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
  const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? size : 0;
  f.at = std::clamp<sf_count_t>(base + offset, 0, size);
  return f.at;
}

// Near the end it gives fewer bytes than asked: with 100 bytes, position 90 and count 20 it copies
// 10, and the next call returns 0.
sf_count_t memory_read(void* out, sf_count_t count, void* user) {
  auto& f = *static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(static_cast<sf_count_t>(f.bytes.size()) - f.at, 0, count);
  std::memcpy(out, f.bytes.data() + f.at, static_cast<std::size_t>(n));
  f.at += n;
  return n;
}

// Fills the write slot of the callback table; the file is opened with SFM_READ.
sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

std::expected<Decoded, std::string> decode(const std::filesystem::path& path) {
  // Custom sounds sit in the user's folder: a pipe or a link there must not stall or
  // redirect the read.
  auto bytes = fsutil::read_private(path);
  if (!bytes) return std::unexpected(bytes.error().detail);
  MemoryFile memory{*bytes};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  // libsndfile wants the format field zeroed before opening for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  // Without a handle, sf_strerror(nullptr) reports why the open failed.
  if (file == nullptr) return std::unexpected(std::string(sf_strerror(nullptr)));
  Decoded out;
  out.rate = static_cast<std::uint32_t>(info.samplerate);
  out.channels = static_cast<std::uint16_t>(info.channels);
  // Must come before the resize, where a negative count cast to size_t would become huge.
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
    sf_close(file);
    return std::unexpected(std::string("unsupported sound format"));
  }
  out.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(file, out.samples.data(), info.frames);
  sf_close(file);
  // Drops the tail that was not filled: if the header promises 1,000 stereo frames and 900 arrive,
  // 1,800 samples remain.
  out.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
  return out;
}

// Custom never gets here, since sound_path handles it first.
const char* theme_name(settings::SoundTheme theme) {
  return theme == settings::SoundTheme::Pop ? "pop" : "marimba";
}

const char* kind_name(SoundKind kind) {
  return kind == SoundKind::Start ? "start" : "stop";
}

}  // namespace

float playback_gain(float volume) {
  // NaN needs its own test: it fails every comparison, so std::min would pass it on.
  if (std::isnan(volume) || volume < 0.0F) return 0.0F;
  return std::min(volume, 1.0F);
}

std::optional<std::filesystem::path> sound_path(const SoundDeps& deps, settings::SoundTheme theme, SoundKind kind) {
  if (theme == settings::SoundTheme::Custom) {
    if (!deps.data_dir) return std::nullopt;
    return *deps.data_dir / (std::string("custom_") + kind_name(kind) + ".wav");
  }
  if (!deps.resources_dir) return std::nullopt;
  return *deps.resources_dir / (std::string(theme_name(theme)) + "_" + kind_name(kind) + ".wav");
}

std::expected<void, std::string> play_file(const SoundDeps& deps, const std::filesystem::path& path) {
  const auto current = deps.settings.get_settings();
  std::optional<platform::AudioDeviceId> output;
  auto default_output = [&]() -> std::expected<platform::AudioDeviceId, std::string> {
    auto d = deps.host.default_output();
    if (!d) return std::unexpected(d.error().detail);
    return d->id;
  };
  if (!current.selected_output_device || *current.selected_output_device == "Default") {
    LOG_DEBUG("Using default device");
    auto d = default_output();
    if (!d) return std::unexpected(d.error());
    output = *d;
  } else {
    // A failed listing is an error, while a chosen device missing from the list falls back to the
    // default. The first device with the name wins.
    auto devices = deps.host.output_devices();
    if (!devices) return std::unexpected(devices.error().detail);
    for (const auto& d : *devices) {
      if (d.name == *current.selected_output_device) {
        output = d.id;
        break;
      }
    }
    if (!output) {
      LOG_WARN("Device '{}' not found, using default device", logging::outside(*current.selected_output_device));
      auto d = default_output();
      if (!d) return std::unexpected(d.error());
      output = *d;
    }
  }
  auto sound = decode(path);
  if (!sound) return std::unexpected(sound.error());
  platform::PcmClip clip{sound->samples, sound->rate, sound->channels};
  auto played = deps.host.play(output, clip, playback_gain(current.audio_feedback_volume));
  if (!played) return std::unexpected(played.error().detail);
  return {};
}

void play_sound(const SoundDeps& deps, const std::filesystem::path& path) {
  if (auto played = play_file(deps, path); !played) {
    LOG_ERROR("Failed to play sound '{}': {}", path.string(), played.error());
  }
}

// deps is captured by reference and must outlive the thread.
void play_sound_async(const SoundDeps& deps, std::filesystem::path path, utils::ThreadSet& players) {
  // Copied first because path is moved into the thread's closure.
  const std::string shown = path.string();
  bool started = players.spawn("mirn-sound", [&deps, path = std::move(path)] {
    // play_sound logs returned errors but lets exceptions through, such as a failed allocation
    // while decoding.
    try {
      play_sound(deps, path);
    } catch (const std::exception& e) {
      LOG_ERROR("Failed to play sound '{}': {}", path.string(), e.what());
    }
  });
  if (!started) LOG_ERROR("Failed to play sound '{}': {}", shown, "no thread to play it on");
}

void play_test_sound(const SoundDeps& deps, SoundKind kind) {
  const auto theme = deps.settings.get_settings().sound_theme;
  if (auto path = sound_path(deps, theme, kind)) play_sound(deps, *path);
}

// An error while checking counts as absent. The name must be spelled as in kind_name: "start"
// looks for custom_start.wav.
bool custom_sound_exists(const SoundDeps& deps, std::string_view name) {
  if (!deps.data_dir) return false;
  std::error_code ec;
  return std::filesystem::exists(*deps.data_dir / ("custom_" + std::string(name) + ".wav"), ec) && !ec;
}

}  // namespace audio_feedback
